"""Writes seeds for the graph fuzz target: one working pipeline per node type that is hard to reach by chance.

Usage: graph_seeds.py OUTDIR

A node deep in a pipeline runs only when every node before it succeeds: its values come from a model run or
from an outline, and some read a run parameter that an earlier node publishes. Each seed here is such a
pipeline in the target's text form (an even selector byte, the configuration, a zero byte) followed by the
host's calls, encoded as the target's FuzzedDataProvider reads them: from the end, one byte for each choice
in a range of up to 256 values and four for a 32-bit seed. The fuzzer grows the corpus from these; they are
merged into corpus/fuzz_graph with the rest.
"""

import hashlib
import json
import os
import sys

# The names the target always offers the host, beside those the configuration mentions.
FIXED_NAMES = ["image", "a", "b", "c", "outline", "x", "y", "scale", "matrix", "text"]


class Host:
    """The host's calls, as the values the target consumes, in the order it consumes them."""

    def __init__(self, names):
        self.names = sorted(set(names))
        self.values = []

    def _name(self, name):
        self.values.append(self.names.index(name))

    def image(self, name, height, width, channel, seed=0x9E3779B9):
        self._name(name)
        self.values += [0, height + 1, width + 1, channel + 1, 1 + 1, 1]  # dim0 1, packed rows
        self.values += list(seed.to_bytes(4, "big"))
        self.values.append(1)  # pixels present
        return self

    def words(self, name, values, text=False):
        self._name(name)
        self.values += [1 if text else 2, len(values)]
        for value in values:
            self.values += [1, ord(value) - ord("a") if text else value + 2]
        self.values.append(1)  # the length is the count
        return self

    def run(self, times=1):
        for _ in range(times):
            self.values += [0, 4]
        return self

    def read(self, name):
        self._name(name)
        self.values.append(6)
        self._name(name)
        self.values += [7, 2]  # as floats
        return self

    def listing(self):
        self.values += [0, 9, 0, 10]
        return self

    def encoded(self):
        return bytes(reversed([v & 0xFF for v in self.values]))


def graph(nodes):
    """A start node, `nodes` as (name, type and keys, inputs, outputs) in order, and a final node."""
    config = {"node": {"start": {"nodeType": "StartNode"}}, "executor": {"executorType": "sequentialExecutor"}}
    sequence, streams = ["start"], {}
    for name, keys, inputs, outputs in nodes:
        config["node"][name] = keys
        sequence.append(name)
        wiring = {"input": inputs}
        if isinstance(outputs, dict):
            wiring["multipleOutput"] = [{"name": [n], "type": t} for n, t in outputs.items()]
        else:
            wiring["output"] = outputs
        streams[name] = wiring
    config["node"]["final"] = {"nodeType": "FinalNode", "release": ["image"]}
    sequence.append("final")
    config["executor"]["sequence"] = sequence
    config["executor"]["dataStream"] = streams
    names = set(FIXED_NAMES)
    for wiring in streams.values():
        names.update(wiring["input"])
        names.update(wiring.get("output", []))
        for typed in wiring.get("multipleOutput", []):
            names.update(typed["name"])
    return json.dumps(config), names


def node(type_, **keys):
    return dict(nodeType=type_, **keys)


# Pieces of pipelines. The record "image" becomes the matrix "mat"; "floats" is "mat" in [0, 1] as 32-bit
# floats; a model run on it gives the tensor list "y" of the affine model, shaped [1, h, w, 3].
# Bytes to 32-bit floats in [0, 1].
UNIT = node("ConvertToNode", rtype=5, alpha=1.0 / 255, beta=0)
TO_MAT = ("toMat", node("InputToCVMatNode"), ["image"], ["mat"])
TO_MATS = ("toMat", node("InputToCVMatNode"), ["image"], ["mat", "page"])
TO_FLOATS = ("float", UNIT, ["mat"], ["floats"])
PACK = ("pack", node("CVMatToTensorNode", name="x", layout=["n", "h", "w", "c"]), ["floats"], ["x"])
INFER = ("infer", node("InferenceNode", backendType=3, modelFileNames=["affine.xml", "affine.bin"]), ["x"],
         ["y"])
MODEL = [TO_FLOATS, PACK, INFER]
FLAT = ("flat", node("TensorToFloatVecNode", index=4), ["y"], ["values"])


def flat_of(index):
    """The values of "y" over its first `index` dimensions."""
    return ("flat", node("TensorToFloatVecNode", index=index), ["y"], ["values"])


def table(transpose=False):
    return ("table", node("TensorToFloatTwoDimVecNode", rowsIndex=1, colsIndex=2, index=3,
                          needTranspose=transpose), ["y"], ["rows"])


def seeds():
    """(label, nodes, host) for each seed."""
    out = []
    # Record checks: each limit passed and each refused.
    for label, keys in [("check-pass", dict(maxWidth=64, maxHeight=64, minWidth=1, minHeight=1, minLength=-1,
                                            maxLength=-1, charnull=True, wcharnull=False, channel=[1, 3, 4])),
                        ("check-size", dict(maxWidth=4, minHeight=9, channel=[2])),
                        ("check-text", dict(minLength=2, maxLength=8, wcharnull=True))]:
        out.append((label, [("check", node("CheckInputDataNode", **keys), ["image"], [])],
                    lambda h: h.image("image", 8, 8, 3).run(2).words("image", "abc", text=True).run()))
    # Crops in each mode, and the element-wise arithmetic.
    for label, keys in [("crop-centre", dict(cropMode=0, width=4, height=3)),
                        ("crop-ratios", dict(cropMode=1, sideRatio=[0.1, 0.2, 0.25, 0.0], needPopData=False)),
                        ("crop-fixed", dict(cropMode=2, sideParam=[1, 2, 5, 4], isIgnoreSmallImg=True)),
                        ("crop-large", dict(cropMode=2, sideParam=[1, 2, 50, 40], isIgnoreSmallImg=True))]:
        out.append((label, [TO_MAT, ("crop", node("CropNode", **keys), ["mat"], ["cut"])],
                    lambda h: h.image("image", 12, 10, 3).run().read("cut").image("image", 2, 2, 1).run()))
    for operation in range(5):
        out.append((f"arithmetic-{operation}",
                    [TO_MAT, ("arith", node("CvArithmeticNode", mathArithmetic=operation,
                                            scalarArray=[1.5, 2, 0, 4]), ["mat"], ["sum"])],
                    lambda h: h.image("image", 6, 5, 3).run().read("sum").image("image", 6, 5, 4).run()))
    for code in ["RGB", "RGBA", "BGR", "BGRA", "GRAY", "HSV"]:
        out.append((f"colour-{code}", [TO_MAT, ("colour", node("CvtColorNode", code=code), ["mat"], ["out"])],
                    lambda h: h.image("image", 4, 4, 3).run().image("image", 4, 4, 1).run()
                    .image("image", 4, 4, 4).run().read("out")))
    out.append(("to-record", [TO_MAT, ("record", node("CVMatToInputDataNode"), ["mat"], ["back"])],
                lambda h: h.image("image", 5, 7, 3).run().read("back").image("image", 5, 7, 1).run()))
    # Joins, planes, memory tables and the resize rules, on images of each channel count.
    for mode in (0, 1):
        out.append((f"concat-{mode}", [TO_MATS, ("join", node("ConcatNode", concatMode=mode), ["mat", "page"],
                                                 ["joined"])],
                    lambda h: h.image("image", 3, 5, 3).run().read("joined").image("image", 2, 2, 1).run()))
    for channels in (1, 2, 4):
        out.append((f"planes-{channels}", [TO_MAT, TO_FLOATS, ("planar", node("TransposeNode", count=channels),
                                                               ["floats"], ["planes"])],
                    lambda h, c=channels: h.image("image", 3, 4, c).run().read("planes").image("image", 3, 4, 3)
                    .run()))
    for label, limits in [("memory", {"100": [1, 2], "10000": [2, 1], "zz": [1, 1]}),
                          ("memory-bad", {"zz": [1, 1]}), ("memory-type", {"100": ["a", 1]})]:
        out.append((label, [("memory", node("CheckRuntimeMemNode", imageMemThreshold=limits), ["image"], [])],
                    lambda h: h.image("image", 8, 8, 3).run(2).image("image", 64, 64, 1).run()))
    for label, keys in [("fit", dict(width=8, height=6, equalProportion=True)),
                        ("fit-cover", dict(width=8, height=6, equalProportion=True, isUseMaxSideScale=False)),
                        ("fix-height", dict(width=0, height=6, equalProportion=True, equalProportionScaleMode=1)),
                        ("fix-width", dict(width=8, height=0, equalProportion=True, equalProportionScaleMode=2)),
                        ("factors", dict(width=0, height=0, equalProportion=False, scaleFx=0.5, scaleFy=2)),
                        ("small", dict(width=30, height=30, equalProportion=True, isIgnoreSmallImg=True)),
                        ("limit", dict(nodeType="ResizeLimitSizeNode", width=8, height=0, equalProportion=True,
                                       equalProportionScaleMode=2, scaleLimitSize=5))]:
        keys = dict(dict(nodeType="ResizeNode", runtimeResizescale="scale"), **keys)
        pad = node("PaddingFilterMinNode", width=12, height=12, borderType=0, makeBorderType=1,
                   isDynamicWidth=True)
        out.append((f"resize-{label}", [TO_MAT, ("resize", keys, ["mat"], ["sized"]),
                                       ("pad", pad, ["sized"], ["padded"])],
                    lambda h: h.image("image", 10, 20, 3).run().read("padded").image("image", 20, 5, 1).run()))
    # Values from a model run: flat lists, tables and matrices, and the nodes over them.
    list_nodes = [
        ("softmax", node("SoftMaxNode"), ["values"], ["soft"]),
        ("sigmoid", node("SigmoidNode"), ["soft"], ["sig"]),
        ("eigen", node("EigenvalueNode"), ["sig"], ["eig"]),
    ]
    out.append(("lists", [TO_MAT] + MODEL + [flat_of(4)] + list_nodes,
                lambda h: h.image("image", 1, 2, 3).run(2).read("eig").image("image", 2, 2, 3).run()))
    out.append(("angle-turn", [TO_MATS] + MODEL + [flat_of(4),
                                                  ("angle", node("FindMostRepresentativeAngleNode"), ["values"],
                                                   ["turn"]),
                                                  ("rotate", node("RotateMatNode", isClockWise=False),
                                                   ["turn", "page"], ["turned"])],
                lambda h: h.image("image", 4, 3, 3).run(2).read("turned")))
    out.append(("perspective", [TO_MATS] + MODEL + [
        ("flat", node("TensorToFloatVecNode", index=4), ["y"], ["values"]),
        ("scale", node("CvArithmeticNode", mathArithmetic=2, scalarArray=[8, 8, 8, 8]), ["page"], ["pageBig"]),
        ("warp", node("PerspectiveTransformNode", runtimePerspectiveMatrix="matrix"), ["values", "pageBig"],
         ["line"])], lambda h: h.image("image", 1, 3, 3, seed=0x12345679).run(2).read("line")))
    out.append(("quad", [TO_MAT] + MODEL + [
        ("flat", node("TensorToFloatVecNode", index=4), ["y"], ["values"]),
        ("quad", node("QuardScannerPostNode"), ["values", "image"], ["corners"])],
        lambda h: h.image("image", 2, 2, 3).run().read("corners").image("image", 1, 4, 3, seed=7).run()))
    for mode in range(3):
        out.append((f"filter-{mode}", [TO_MAT] + MODEL + [table(), (
            "filter", node("TwoDimFloatDataFilterNode", scoreIndex=1, threshold=0.4, filterMode=mode), ["rows"],
            ["kept"])], lambda h: h.image("image", 3, 4, 3).run().read("kept")))
    out.append(("nms", [TO_MAT, ("resize", node("ResizeNode", width=6, height=5, equalProportion=False,
                                                           runtimeResizescale="scale"),
                                 ["mat"], ["small"]),
                        ("float", UNIT, ["small"],
                         ["floats"]), PACK, INFER, table(transpose=True),
                        ("nms", node("NMSNode", threshold=0.3, scoreIndex=1, borderIndexs=[0, 2, 3, 4],
                                     runtimeResizescale="scale"), ["rows"], ["kept"])],
                lambda h: h.image("image", 8, 5, 3).run(2).read("kept")))
    out.append(("angle-classes", [TO_MAT] + MODEL + [table(), (
        "classes", node("AngleNormalizeNode"), ["rows"], ["angle"])],
        lambda h: h.image("image", 1, 4, 3).run().read("angle").image("image", 1, 2, 3).run()))
    # Outlines from a probability map: the model's output as a one-channel matrix.
    to_map = ("toMap", node("TensorToCVMatNode", tensorIndex=0, widthIndex=1, heightIndex=2, channelIndex=3),
              ["y"], ["map"])
    out.append(("outline-angles", [TO_MAT] + MODEL + [to_map, (
        "gray", node("CvtColorNode", code="GRAY"), ["map"], ["one"]), (
        "outline", node("OCRBoxDetectPostNode", boxThresh=0.1, scoreThresh=0.1, unclipRatio=1.5, minSize=1),
        ["one", "image"], ["boxes"]), ("angles", node("GetAnglesFromRectsNode"), ["boxes"], ["angles"])],
        lambda h: h.image("image", 24, 24, 3, seed=0x5555AAAB).run(2).read("angles")))
    out.append(("outline-dynamic", [TO_MAT, ("resize", node("ResizeNode", width=16, height=16,
                                                            equalProportion=True, runtimeResizescale="scale"),
                                             ["mat"], ["small", "padded"]),
                                    ("float", UNIT, ["small"],
                                     ["floats"]), PACK, INFER, to_map,
                                    ("gray", node("CvtColorNode", code="GRAY"), ["map"], ["one"]),
                                    ("outline", node("OCRBoxDetectDynamicPostNode", boxThresh=0.1, scoreThresh=0.1,
                                                     minSize=1, runtimeResizescale="scale"),
                                     ["one", "image", "padded"], ["boxes"])],
                lambda h: h.image("image", 20, 24, 3, seed=0x0F0F0F0F).run(2).read("boxes")))
    # The detection post-nodes scale a map of the model's square input side down to the source record: the
    # record's noise averaged into blocks and thresholded, then blown up to that side, gives a few outlines.
    blocks = [("toMat", node("InputToCVMatNode"), ["image"], ["mat", "page"]),
              ("shrink", node("ResizeNode", width=6, height=6, equalProportion=False, interpolationFlag=3),
               ["mat"], ["small"]),
              ("cut", node("ThresholdNode", thresh=128, maxValue=255, thresholdType=0), ["small"], ["blocks"]),
              ("grow", node("ResizeNode", width=960, height=960, equalProportion=False, interpolationFlag=0),
               ["blocks"], ["big", "bitmap"]),
              ("float", UNIT, ["big"], ["map"])]
    detect = dict(boxThresh=0.3, scoreThresh=0.5, unclipRatio=1.5)
    for poly in (True, False):
        out.append((f"outline-blocks-{poly}", blocks + [
            ("outline", node("OCRBoxDetectPostNode", usePoly=poly, **detect), ["map", "image"], ["boxes"]),
            ("angles", node("GetAnglesFromRectsNode"), ["boxes"], ["angles"]),
            ("skew", node("FindMostRepresentativeAngleNode"), ["angles"], ["skewAngle"]),
            ("turn", node("RotationNode"), ["skewAngle", "image"], ["turned"])],
            lambda h: h.image("image", 64, 60, 1, seed=0x31415927).run(2).read("angles")
            .image("image", 48, 64, 3, seed=0x27182819).run()))
    out.append(("bitmap-blocks", blocks + [
        ("outline", node("BoxesFromBitmapNode", boxThresh=0.5, unclipRatio=1.5), ["map", "bitmap", "image"],
         ["boxes"]), ("angles", node("GetAnglesFromRectsNode"), ["boxes"], ["angles"])],
        lambda h: h.image("image", 20, 30, 1, seed=0x31415927).run().read("angles")))
    out.append(("dynamic-blocks", blocks[:2] + [
        ("cut", node("ThresholdNode", thresh=128, maxValue=255, thresholdType=0), ["small"], ["blocks"]),
        ("grow", node("ResizeNode", width=640, height=640, equalProportion=True, runtimeResizescale="scale"),
         ["blocks"], ["big", "padded"]),
        ("float", UNIT, ["big"], ["map"]),
        ("outline", node("OCRBoxDetectDynamicPostNode", runtimeResizescale="scale", **detect),
         ["map", "image", "padded"], ["boxes"]),
        ("angles", node("GetAnglesFromRectsNode"), ["boxes"], ["angles"])],
        lambda h: h.image("image", 40, 64, 1, seed=0x31415927).run(2).read("angles")))
    # Exact counts: ten corner values and scores from a 2 x 5 image, two direction scores from a 2 x 1 one.
    out.append(("quad-ten", [TO_MAT] + MODEL + [
        ("flat", node("TensorToFloatVecNode", index=3), ["y"], ["values"]),
        ("quad", node("QuardScannerPostNode"), ["values", "image"], ["corners"])],
        lambda h: h.image("image", 2, 5, 3, seed=0x0BADCAFF).run().read("corners").image("image", 2, 5, 3).run()))
    out.append(("direction-two", [TO_MAT] + MODEL + [
        ("direction", node("OCRDirectRecPostNode", threshold=0.1), ["y"], ["upright"])],
        lambda h: h.image("image", 2, 1, 3).run().read("upright").image("image", 2, 1, 3, seed=3).run()))
    # Recognition over model output of given shapes: [1, steps, classes, 3] from an image of steps rows.
    out.append(("direction", [TO_MAT] + MODEL + [("direction", node("OCRDirectRecPostNode", threshold=0.5),
                                                  ["y"], ["upright"])],
                lambda h: h.image("image", 1, 1, 3).run().read("upright").image("image", 1, 2, 3).run()))
    out.append(("recognize", [TO_MAT] + MODEL + [("text", node("OCRRecognizePostNode"), ["y"],
                                                  {"words": "text", "boxes": "twoDimIntArray"})],
                lambda h: h.image("image", 5, 2, 3).run(2).read("words")))
    out.append(("line-cut", [TO_MAT, ("cut", node("OCRRecognizePreNode"), ["mat", "outline"], ["line"])],
                lambda h: h.image("image", 16, 20, 3).words("outline", [4, 2, 1, 1, 2, 14, 2, 2, 15, 9, 2, 2, 8])
                .run().read("line").words("outline", [4, 2, 1, 1, 2, 14, 2, 2, 15, 9, 2, 2, 30]).run()))
    # The recogniser's classes are the model output's third dimension: an image 7 wide for the five words of
    # the vocabulary, the blank and the space. The cut's matrix comes from a warp over the same output.
    out.append(("line-boxes", [("toMat", node("InputToCVMatNode"), ["image"], ["mat", "page", "lineMat"]),
                               TO_FLOATS, PACK,
                               ("infer", node("InferenceNode", backendType=0, modelFileNames=["affine.tflite"]),
                                ["x"], ["y", "y2"]),
                               ("flat", node("TensorToFloatVecNode", index=4), ["y2"], ["corners"]),
                               ("scale", node("CvArithmeticNode", mathArithmetic=2, scalarArray=[8, 8, 8, 8]),
                                ["page"], ["pageBig"]),
                               ("warp", node("PerspectiveTransformNode", runtimePerspectiveMatrix="matrix"),
                                ["corners", "pageBig"], ["line"]),
                               ("boxes", node("OCRRecWithBoxPostNode", charNum=7, maxRatio=4,
                                              vocabularyFileName="vocabulary.txt",
                                              runtimePerspectiveMatrix="matrix"), ["y", "lineMat"],
                                {"words": "text", "boxes": "twoDimIntArray", "score": "float"})],
                lambda h: h.image("image", 2, 7, 3, seed=0x2468ACE1).run(2).read("words").read("boxes")
                .image("image", 3, 7, 3, seed=0x13579BDF).run()))
    # The line recogniser's classes are the fourth dimension, its full vocabulary and the blank: word indices
    # padded to that length and run through the words model.
    out.append(("recognize-words", [
        ("index", node("WordToIndexNode", lutFileName="lut.json"), ["text"], ["ids"]),
        ("padIds", node("WordIndexPaddingNode", maxLength=8000, wordIndexPaddingType=0, wordIndexPaddingValue=1),
         ["ids"], ["padded"]),
        ("packIds", node("Int32VectorToTensorNode", name="ids", layout=["n", "c", "h", "w"]), ["padded"], ["t"]),
        ("inferIds", node("InferenceNode", backendType=0, modelFileNames=["words.tflite"]), ["t"], ["scores"]),
        ("text", node("OCRRecognizePostNode"), ["scores"], {"words": "text", "boxes": "twoDimIntArray"})],
        lambda h: h.words("text", "abcab", text=True).run(2).read("words").words("text", "b", text=True).run()))
    out.append(("rotation", [TO_MAT] + MODEL + [flat_of(2), (
        "angle", node("FindMostRepresentativeAngleNode"), ["values"], ["turn"]), (
        "rotate", node("RotationNode"), ["turn", "image"], ["turned"])],
        lambda h: h.image("image", 3, 3, 3).run(2).read("turned").image("image", 3, 3, 1).run()))
    # Words: a text record to indices, padded, packed and run through the words model.
    out.append(("words", [("index", node("WordToIndexNode", lutFileName="lut.json"), ["text"], ["ids"]),
                          ("padIds", node("WordIndexPaddingNode", maxLength=6, wordIndexPaddingType=0,
                                          wordIndexPaddingValue=0), ["ids"], ["padded"]),
                          ("packIds", node("Int32VectorToTensorNode", name="ids", layout=["n", "c", "h", "w"]),
                           ["padded"], ["t"]),
                          ("inferIds", node("InferenceNode", backendType=0, modelFileNames=["words.tflite"]),
                           ["t"], ["scores"]),
                          ("flatIds", node("TensorToFloatVecNode", index=4), ["scores"], ["values"])],
                lambda h: h.words("text", "abcab", text=True).run(2).read("values").words("text", "", text=True)
                .run()))
    for padding in range(3):
        out.append((f"pad-words-{padding}", [
            ("index", node("WordToIndexNode", lutFileName="lut.json"), ["text"], ["ids"]),
            ("padIds", node("WordIndexPaddingNode", maxLength=3, wordIndexPaddingType=padding,
                            wordIndexPaddingValue=7), ["ids"], ["padded"])],
            lambda h: h.words("text", "ab", text=True).run().read("padded").words("text", "abababab", text=True)
            .run()))
    # Several matrices packed into one batch.
    out.append(("batch", [TO_MATS, ("f1", UNIT, ["mat"], ["m1"]),
                          ("f2", UNIT, ["page"], ["m2"]),
                          ("batch", node("CVMatVecToTensorNode", batchSize=2, name="x",
                                         layout=["n", "h", "w", "c"]), ["m1", "m2"], ["x"]),
                          INFER, FLAT],
                lambda h: h.image("image", 2, 3, 3).run(2).read("values")))
    out.append(("batch-one", [TO_MAT, TO_FLOATS,
                              ("batch", node("CVMatVecToTensorNode", name="x", layout=["n", "h", "w", "c"]),
                               ["floats"], ["x"]), INFER, to_map],
                lambda h: h.image("image", 2, 3, 3).run().read("map").image("image", 2, 3, 1).run()))
    return out


def main():
    outdir = sys.argv[1]
    os.makedirs(outdir, exist_ok=True)
    for label, nodes, script in seeds():
        text, names = graph(nodes)
        host = script(Host(names)).listing()
        data = b"\x00" + text.encode() + b"\x00" + host.encoded()
        with open(os.path.join(outdir, hashlib.sha1(data).hexdigest()), "wb") as seed:
            seed.write(data)
        print(label)


if __name__ == "__main__":
    main()
