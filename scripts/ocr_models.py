"""Converts the OCR models in a folder to OpenVINO IR and writes the files the decoders read.

Writes beside the ONNX files: detection.xml, direction.xml, recognition.xml (the models as they are, dynamic
shapes kept, weights in fp32), detection-nhwc.xml (the detection over a page in pixel order),
recognition-lines.xml (the recogniser over a batch of lines, its scores padded with zeros to 8000 classes and
laid out [1, T, 1, 8000] for the decoder with the fixed vocabulary, see batch_recogniser), direction-lines.xml
(the direction model over a batch of lines, see batch_classifier) and char_7999.txt (the keys, the space,
filler lines, and last the lines' separator, 7999 entries).
"""

import pathlib
import sys

import numpy as np
import openvino as ov
import openvino.opset13 as ops

MODELS = {
    "detection": "ch_PP-OCRv4_det_infer.onnx",
    "direction": "ch_ppocr_mobile_v2.0_cls_infer.onnx",
    "recognition": "ch_PP-OCRv4_rec_infer.onnx",
}
KEYS = "ppocr_keys_v1.txt"
FIXED_CLASSES = 8000
FIXED_VOCABULARY = 7999
LINE_HEIGHT = 48
DIRECTION_WIDTH = 192
SEPARATOR = "\u241e"  # the last entry of char_7999.txt; its class closes every line of a batch


def batch_recogniser(model: ov.Model) -> ov.Model:
    """The recogniser over a batch of lines that one greedy decoder reads as one text.

    In: [1, N * 48, W, 3], the lines' normalised pixels one below the other (rows of channel triples, as an
    image is laid out), so that the host stacks lines of one width and no transpose runs outside the model.
    Out: [1, N * (T + 1), 1, 8000], each line's T steps of scores padded with zeros to 8000 classes and
    followed by one step whose only score is the separator's, so that the decoded text holds each line's
    text followed by the separator.
    """
    stacked = ops.parameter([1, -1, -1, 3], ov.Type.f32, name="x")
    lines = ops.reshape(stacked, ops.constant(np.array([-1, LINE_HEIGHT, 0, 3], np.int64)), special_zero=True)
    planar = ops.transpose(lines, ops.constant(np.array([0, 3, 1, 2], np.int64)))
    recogniser = model.clone()
    recogniser.reshape({recogniser.input(0): ov.PartialShape([-1, 3, LINE_HEIGHT, -1])})
    inner = recogniser.output(0).get_node().input_value(0)
    parameter = recogniser.get_parameters()[0]
    for target in list(parameter.output(0).get_target_inputs()):
        target.replace_source_output(planar.output(0))
    classes = inner.get_partial_shape()[2].get_length()
    padded = ops.pad(inner, [0, 0, 0], [0, 0, FIXED_CLASSES - classes], "constant", 0.0)
    # The separator step: zeros like one step of the padded scores, with a one at the last class.
    one_step = ops.gather(padded, ops.constant(np.array([0], np.int64)), ops.constant(np.int64(1)))
    marker = np.zeros([1, 1, FIXED_CLASSES], np.float32)
    marker[0, 0, FIXED_CLASSES - 1] = 1.0
    separator = ops.add(ops.multiply(one_step, ops.constant(np.float32(0.0))), ops.constant(marker))
    closed = ops.concat([padded, separator], 1)
    laid_out = ops.reshape(closed, ops.constant(np.array([1, -1, 1, FIXED_CLASSES], np.int64)), False)
    laid_out.output(0).get_tensor().set_names({"scores"})
    return ov.Model([laid_out.output(0)], [stacked], "recognition-lines")


def pixel_order_detector(model: ov.Model) -> ov.Model:
    """The detection model over a page laid out as an image is, [1, H, W, 3] (rows of channel triples), so
    that no transpose runs outside the model."""
    page = ops.parameter([1, -1, -1, 3], ov.Type.f32, name="x")
    planar = ops.transpose(page, ops.constant(np.array([0, 3, 1, 2], np.int64)))
    detector = model.clone()
    parameter = detector.get_parameters()[0]
    for target in list(parameter.output(0).get_target_inputs()):
        target.replace_source_output(planar.output(0))
    return ov.Model(detector.get_results(), [page], "detection-nhwc")


def batch_classifier(model: ov.Model) -> ov.Model:
    """The direction model over a batch of lines.

    In: [1, N * 48, 192, 3], the lines' normalised pixels one below the other, as the host stacks them.
    Out: [N, 2], per line its scores upright and upside down.
    """
    stacked = ops.parameter([1, -1, DIRECTION_WIDTH, 3], ov.Type.f32, name="x")
    lines = ops.reshape(stacked, ops.constant(np.array([-1, LINE_HEIGHT, DIRECTION_WIDTH, 3], np.int64)), False)
    planar = ops.transpose(lines, ops.constant(np.array([0, 3, 1, 2], np.int64)))
    classifier = model.clone()
    classifier.reshape({classifier.input(0): ov.PartialShape([-1, 3, LINE_HEIGHT, DIRECTION_WIDTH])})
    parameter = classifier.get_parameters()[0]
    for target in list(parameter.output(0).get_target_inputs()):
        target.replace_source_output(planar.output(0))
    return ov.Model(classifier.get_results(), [stacked], "direction-lines")


def main(folder: pathlib.Path) -> None:
    converted = {}
    for name, onnx in MODELS.items():
        model = ov.convert_model(str(folder / onnx))
        ov.save_model(model, str(folder / f"{name}.xml"), compress_to_fp16=False)
        converted[name] = model
    ov.save_model(batch_recogniser(converted["recognition"]), str(folder / "recognition-lines.xml"),
                  compress_to_fp16=False)
    ov.save_model(pixel_order_detector(converted["detection"]), str(folder / "detection-nhwc.xml"),
                  compress_to_fp16=False)
    ov.save_model(batch_classifier(converted["direction"]), str(folder / "direction-lines.xml"),
                  compress_to_fp16=False)

    # Lines end at line feeds only, as the library reads a vocabulary; a carriage return before one goes.
    text = (folder / KEYS).read_text(encoding="utf-8")
    keys = [line.removesuffix("\r") for line in text.removesuffix("\n").split("\n")]
    entries = keys + [" "]
    entries += [f"\u2400{i}" for i in range(FIXED_VOCABULARY - 1 - len(entries))]
    entries.append(SEPARATOR)
    (folder / "char_7999.txt").write_text("\n".join(entries) + "\n", encoding="utf-8")


if __name__ == "__main__":
    main(pathlib.Path(sys.argv[1]))
