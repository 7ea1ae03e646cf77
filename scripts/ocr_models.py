"""Converts the OCR models in a folder to OpenVINO IR and writes the files the decoders read.

Writes beside the ONNX files: detection.xml, direction.xml, recognition.xml (the models as they are, dynamic
shapes kept, weights in fp32), recognition8000.xml (the recogniser's scores padded with zeros to 8000
classes and laid out [1, T, 1, 8000], for the decoder with the fixed vocabulary) and char_7999.txt (the keys,
the space, then filler lines up to 7999 entries).
"""

import pathlib
import sys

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


def padded_recogniser(model: ov.Model) -> ov.Model:
    """The recogniser with its [N, T, C] scores padded to [N, T, 8000] and given a unit third axis."""
    scores = model.output(0).get_node().input_value(0)  # what feeds the model's result
    classes = scores.get_partial_shape()[2].get_length()
    padded = ops.pad(scores, [0, 0, 0], [0, 0, FIXED_CLASSES - classes], "constant", 0.0)
    laid_out = ops.unsqueeze(padded, 2)
    laid_out.output(0).get_tensor().set_names({scores.get_any_name()})
    return ov.Model([laid_out.output(0)], model.get_parameters(), "recognition8000")


def main(folder: pathlib.Path) -> None:
    converted = {}
    for name, onnx in MODELS.items():
        model = ov.convert_model(str(folder / onnx))
        ov.save_model(model, str(folder / f"{name}.xml"), compress_to_fp16=False)
        converted[name] = model
    ov.save_model(padded_recogniser(converted["recognition"]), str(folder / "recognition8000.xml"),
                  compress_to_fp16=False)

    # Lines end at line feeds only, as the library reads a vocabulary; a carriage return before one goes.
    text = (folder / KEYS).read_text(encoding="utf-8")
    keys = [line.removesuffix("\r") for line in text.removesuffix("\n").split("\n")]
    entries = keys + [" "]
    entries += [f"\u2400{i}" for i in range(FIXED_VOCABULARY - len(entries))]
    (folder / "char_7999.txt").write_text("\n".join(entries) + "\n", encoding="utf-8")


if __name__ == "__main__":
    main(pathlib.Path(sys.argv[1]))
