"""Converts the OCR direction classifier and recogniser to TensorFlow Lite files that the 2.9 runtime loads.

Usage: ocr_tflite.py ONNX_FOLDER OUT_FOLDER TFLITE_C_LIBRARY

Writes into OUT_FOLDER, each model at one fixed shape and with the converter's channels-last input:
  direction.tflite       in "x" [1, 48, 192, 3]  out [1, 2]         (upright, upside down)
  recognition-320.tflite in "x" [1, 48, 320, 3]  out [1, 40, 6625]  (per step of 8 columns, the class scores)
The inputs take the pixels normalised as for the ONNX models ((value / 255 - 0.5) / 0.5), one pixel's three
channels after another.

onnx2tf writes operators that the 2.9 runtime does not have, so every converted file is rewritten with the
schema's object API: a grouped convolution with one input channel per group becomes a depthwise one,
RELU_0_TO_1 becomes RELU followed by MINIMUM with 1, unused operator codes go, and every version is lowered to
the highest that 2.9 registers for its operator. Run on the 2.9 runtime itself, the rewritten file must then
give what the converter's own file gives on the converter's runtime, within TOLERANCE, or nothing is written.
"""

import contextlib
import ctypes
import os
import pathlib
import shutil
import stat
import sys
import tempfile

import flatbuffers
import numpy as np
import onnx2tf
from ai_edge_litert.interpreter import Interpreter
from tensorflow.lite.python import schema_py_generated as schema

MODELS = {
    "direction": ("ch_ppocr_mobile_v2.0_cls_infer.onnx", [1, 3, 48, 192]),
    "recognition-320": ("ch_PP-OCRv4_rec_infer.onnx", [1, 3, 48, 320]),
}
INPUT = "x"
# What onnx2tf reads from its working folder to try a model whose input is an image; it downloads the file
# when it is missing, so the working folder gets one made here (its content only feeds that trial).
CALIBRATION = "calibration_image_sample_data_20x128x128x3_float32.npy"
# The rewritten model against the converter's: the largest difference of any output allowed.
TOLERANCE = 1e-4

# The highest version of each operator that the TensorFlow Lite 2.9 runtime registers (found by loading a
# model with each version there). An operator missing here stops the conversion.
VERSIONS_2_9 = {
    "ADD": 4, "AVERAGE_POOL_2D": 3, "BATCH_MATMUL": 4, "CAST": 3, "CONCATENATION": 3, "CONV_2D": 5,
    "DEPTHWISE_CONV_2D": 6, "FULLY_CONNECTED": 9, "HARD_SWISH": 1, "LOGISTIC": 3, "MAX_POOL_2D": 3,
    "MEAN": 3, "MINIMUM": 4, "MUL": 5, "PAD": 4, "RELU": 3, "RESHAPE": 1, "RSQRT": 2, "SHAPE": 1,
    "SOFTMAX": 3, "STRIDED_SLICE": 6, "SUB": 5, "TRANSPOSE": 5,
}


@contextlib.contextmanager
def onnxsim_on_path(work: pathlib.Path):
    """onnx2tf runs `onnxsim` by name; the environment's own script names the folder it was made in."""
    shim = work / "bin" / "onnxsim"
    shim.parent.mkdir()
    shim.write_text(f'#!/bin/sh\nexec "{sys.executable}" -m onnxsim "$@"\n')
    shim.chmod(shim.stat().st_mode | stat.S_IXUSR)
    path = os.environ.get("PATH", "")
    os.environ["PATH"] = f"{shim.parent}{os.pathsep}{path}"
    try:
        yield
    finally:
        os.environ["PATH"] = path


def convert(onnx: pathlib.Path, shape: list, work: pathlib.Path) -> pathlib.Path:
    """The converter's float32 file for the model at `shape`. onnx2tf overwrites its input: it gets a copy."""
    model = work / "model.onnx"
    shutil.copyfile(onnx, model)
    np.save(work / CALIBRATION, np.random.default_rng(0).random((20, 128, 128, 3), dtype=np.float32))
    previous = os.getcwd()
    os.chdir(work)
    try:
        onnx2tf.convert(input_onnx_file_path=str(model), output_folder_path=str(work / "saved"),
                        overwrite_input_shape=[f"{INPUT}:{','.join(map(str, shape))}"], non_verbose=True)
    finally:
        os.chdir(previous)
    return work / "saved" / "model_float32.tflite"


def opcode_name(code) -> str:
    builtin = max(code.builtinCode, code.deprecatedBuiltinCode)
    for name, value in vars(schema.BuiltinOperator).items():
        if value == builtin and not name.startswith("_"):
            return name
    raise ValueError(f"unknown operator {builtin}")


def rewrite(data: bytes) -> bytes:
    """The model with the rewrites of this module's description."""
    model = schema.ModelT.InitFromPackedBuf(data, 0)
    if len(model.subgraphs) != 1:
        raise ValueError(f"{len(model.subgraphs)} subgraphs, expected one")
    graph = model.subgraphs[0]
    names = [opcode_name(code) for code in model.operatorCodes]

    def code_index(name: str) -> int:
        if name not in names:
            builtin = getattr(schema.BuiltinOperator, name)
            code = schema.OperatorCodeT()
            code.builtinCode = builtin
            code.deprecatedBuiltinCode = min(builtin, schema.BuiltinOperator.PLACEHOLDER_FOR_GREATER_OP_CODES)
            code.version = 1
            model.operatorCodes.append(code)
            names.append(name)
        return names.index(name)

    def add_tensor(like, name: str, shape=None, values=None) -> int:
        tensor = schema.TensorT()
        tensor.shape = list(like.shape) if shape is None else shape
        tensor.type = like.type
        tensor.name = name
        if values is not None:
            buffer = schema.BufferT()
            buffer.data = np.frombuffer(values.tobytes(), np.uint8)
            model.buffers.append(buffer)
            tensor.buffer = len(model.buffers) - 1
        graph.tensors.append(tensor)
        return len(graph.tensors) - 1

    readers = {}
    for op in graph.operators:
        for index in op.inputs:
            readers[index] = readers.get(index, 0) + 1

    operators = []
    for op in graph.operators:
        name = names[op.opcodeIndex]
        if name == "CONV_2D":
            source, weights = (graph.tensors[i] for i in op.inputs[:2])
            outputs, height, width, per_group = weights.shape
            channels = source.shape[3]
            if per_group != channels:
                if per_group != 1 or outputs % channels:
                    raise ValueError(f"grouped convolution of {per_group} channels a group")
                if readers[op.inputs[1]] != 1 or sum(t.buffer == weights.buffer for t in graph.tensors) != 1:
                    raise ValueError("a grouped convolution's filter is shared")
                buffer = model.buffers[weights.buffer]
                kernel = np.frombuffer(bytes(buffer.data), np.float32).reshape(outputs, height, width)
                buffer.data = np.frombuffer(np.ascontiguousarray(kernel.transpose(1, 2, 0)).tobytes(), np.uint8)
                weights.shape = [1, height, width, outputs]
                conv = op.builtinOptions
                options = schema.DepthwiseConv2DOptionsT()
                options.padding, options.strideW, options.strideH = conv.padding, conv.strideW, conv.strideH
                options.depthMultiplier = outputs // channels
                options.fusedActivationFunction = conv.fusedActivationFunction
                options.dilationWFactor, options.dilationHFactor = conv.dilationWFactor, conv.dilationHFactor
                op.opcodeIndex = code_index("DEPTHWISE_CONV_2D")
                op.builtinOptionsType = schema.BuiltinOptions.DepthwiseConv2DOptions
                op.builtinOptions = options
        elif name == "RELU_0_TO_1":
            result = graph.tensors[op.outputs[0]]
            if result.type != schema.TensorType.FLOAT32:
                raise ValueError("RELU_0_TO_1 on other than float32")
            clipped = add_tensor(result, (result.name or b"") + b"/relu")
            one = add_tensor(result, (result.name or b"") + b"/one", [1], np.ones(1, np.float32))
            minimum = schema.OperatorT()
            minimum.opcodeIndex = code_index("MINIMUM")
            minimum.inputs, minimum.outputs = [clipped, one], list(op.outputs)
            minimum.builtinOptionsType = schema.BuiltinOptions.MaximumMinimumOptions
            minimum.builtinOptions = schema.MaximumMinimumOptionsT()
            op.opcodeIndex = code_index("RELU")
            op.outputs = [clipped]
            operators += [op, minimum]
            continue
        operators.append(op)
    graph.operators = operators

    # Only the codes that operators use, each at a version that 2.9 registers.
    used = sorted({op.opcodeIndex for op in operators})
    for op in operators:
        op.opcodeIndex = used.index(op.opcodeIndex)
    codes = []
    for index in used:
        code, name = model.operatorCodes[index], names[index]
        if name not in VERSIONS_2_9:
            raise ValueError(f"{name} is not an operator of the 2.9 runtime")
        code.version = min(code.version, VERSIONS_2_9[name])
        codes.append(code)
    model.operatorCodes = codes

    builder = flatbuffers.Builder(len(data) + (1 << 20))
    builder.Finish(model.Pack(builder), file_identifier=b"TFL3")
    return bytes(builder.Output())


class Runtime29:
    """The TensorFlow Lite 2.9 runtime through its C interface: one model, one float input, its outputs."""

    def __init__(self, library: str):
        lib = ctypes.CDLL(library)
        p, size, i32 = ctypes.c_void_p, ctypes.c_size_t, ctypes.c_int32
        for name, result, arguments in [
            ("TfLiteModelCreate", p, [p, size]), ("TfLiteModelDelete", None, [p]),
            ("TfLiteInterpreterCreate", p, [p, p]), ("TfLiteInterpreterDelete", None, [p]),
            ("TfLiteInterpreterAllocateTensors", ctypes.c_int, [p]), ("TfLiteInterpreterInvoke", ctypes.c_int, [p]),
            ("TfLiteInterpreterGetInputTensor", p, [p, i32]), ("TfLiteInterpreterGetOutputTensorCount", i32, [p]),
            ("TfLiteInterpreterGetOutputTensor", p, [p, i32]), ("TfLiteTensorByteSize", size, [p]),
            ("TfLiteTensorCopyFromBuffer", ctypes.c_int, [p, p, size]),
            ("TfLiteTensorCopyToBuffer", ctypes.c_int, [p, p, size]),
        ]:
            getattr(lib, name).restype = result
            getattr(lib, name).argtypes = arguments
        self.lib = lib

    def run(self, data: bytes, x: np.ndarray) -> list:
        lib = self.lib
        model_bytes = ctypes.create_string_buffer(data, len(data))
        model = lib.TfLiteModelCreate(model_bytes, len(data))
        interpreter = lib.TfLiteInterpreterCreate(model, None) if model else None
        try:
            if not interpreter or lib.TfLiteInterpreterAllocateTensors(interpreter) != 0:
                raise RuntimeError("the 2.9 runtime does not load the rewritten model")
            source = lib.TfLiteInterpreterGetInputTensor(interpreter, 0)
            if lib.TfLiteTensorByteSize(source) != x.nbytes or lib.TfLiteTensorCopyFromBuffer(
                    source, x.ctypes.data, x.nbytes) != 0 or lib.TfLiteInterpreterInvoke(interpreter) != 0:
                raise RuntimeError("the 2.9 runtime does not run the rewritten model")
            outputs = []
            for k in range(lib.TfLiteInterpreterGetOutputTensorCount(interpreter)):
                tensor = lib.TfLiteInterpreterGetOutputTensor(interpreter, k)
                out = np.empty(lib.TfLiteTensorByteSize(tensor) // 4, np.float32)
                lib.TfLiteTensorCopyToBuffer(tensor, out.ctypes.data, out.nbytes)
                outputs.append(out)
            return outputs
        finally:
            if interpreter:
                lib.TfLiteInterpreterDelete(interpreter)
            if model:
                lib.TfLiteModelDelete(model)


def converter_outputs(path: pathlib.Path, x: np.ndarray) -> tuple:
    """The outputs' shapes and values of the converter's file on the converter's own runtime."""
    interpreter = Interpreter(model_path=str(path))
    interpreter.allocate_tensors()
    source = interpreter.get_input_details()[0]
    if list(source["shape"]) != list(x.shape):
        raise ValueError(f"the converter wrote an input of {list(source['shape'])}, expected {list(x.shape)}")
    interpreter.set_tensor(source["index"], x)
    interpreter.invoke()
    outputs = [interpreter.get_tensor(d["index"]) for d in interpreter.get_output_details()]
    return [o.shape for o in outputs], [o.ravel() for o in outputs]


def main(onnx_folder: pathlib.Path, out: pathlib.Path, library: str) -> None:
    runtime = Runtime29(library)
    for name, (onnx, shape) in MODELS.items():
        with tempfile.TemporaryDirectory() as folder:
            work = pathlib.Path(folder)
            with onnxsim_on_path(work):
                converted = convert(onnx_folder / onnx, shape, work)
            batch, channels, height, width = shape
            x = np.random.default_rng(1).uniform(-1, 1, (batch, height, width, channels)).astype(np.float32)
            shapes, expected = converter_outputs(converted, x)
            rewritten = rewrite(converted.read_bytes())
            got = runtime.run(rewritten, x)
            difference = max(float(np.abs(a - b).max()) for a, b in zip(expected, got))
            print(f"ocr-tflite: {name}.tflite in {[batch, height, width, channels]} out "
                  f"{[list(s) for s in shapes]}: the 2.9 runtime within {difference:.1e} of the converter's")
            if len(got) != len(expected) or difference > TOLERANCE:
                raise RuntimeError(f"{name}: the rewritten model differs from the converter's by {difference}")
            (out / f"{name}.tflite").write_bytes(rewritten)


if __name__ == "__main__":
    main(pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2]), sys.argv[3])
