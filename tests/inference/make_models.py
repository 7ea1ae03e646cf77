"""Writes the tiny models of the inference tests and the benchmark into one folder.

Usage: make_models.py OUTDIR

Every network exists for both runtimes where the tests compare them: an OpenVINO IR pair (NAME.xml and
NAME.bin, written with the openvino package) and a TensorFlow Lite flatbuffer (NAME.tflite, written with the
tflite and flatbuffers packages, so tensor names and input order are exactly the ones given here).

  affine   x [1, h, w, 3] -> y = x * scale[c] + bias[c]; h and w may change between runs
  twoio    a, b [1, 1, 1, 4] -> sum = a + b, prod = a * b
  words    (TensorFlow Lite) int32 ids [1, 1, 1, n] -> scores = float(ids) * 0.5
  types    (OpenVINO) x f32 [1, 4, 1, 1] -> x + 1 as i32, u8 and i8
  wide     (OpenVINO) x f32 [1, 4, 1, 1] -> x + 1 as i64, which records cannot carry
  rank5    (OpenVINO) x f32 [1, 4, 1, 1] -> x reshaped to [1, 1, 1, 2, 2]
  conv     x [1, s, s, 3] -> 3x3 convolutions with ReLU to a 2-channel map (the benchmark's model; its size
           differs between the runtimes, so that each takes a few milliseconds)
"""

import os
import sys

import flatbuffers
import numpy as np
import openvino as ov
import openvino.opset13 as ops
import tflite

SCALE = [1.0, 2.0, 3.0]
BIAS = [0.5, -1.0, 2.0]
# The benchmark's model for each runtime, sized to take a few milliseconds on one thread: the input's side and
# the output channels of each 3x3 convolution (the last gives a small map, as a detection model does).
CONV_IR = (128, [32, 32, 32, 32, 2])
CONV_TFLITE = (96, [16, 16, 2])


def conv_weights(channels):
    rng = np.random.default_rng(7)
    inputs = [3] + channels[:-1]
    shapes = [(out, cin, 3, 3) for out, cin in zip(channels, inputs)]
    return [(rng.standard_normal(s) * 0.1).astype(np.float32) for s in shapes]


# ---------------------------------------------------------------------------------------------------- IR


def named(node, name):
    node.output(0).get_tensor().set_names({name})
    return node


def save_ir(outdir, name, results, parameters):
    model = ov.Model([ops.result(r) for r in results], parameters, name)
    ov.save_model(model, os.path.join(outdir, name + ".xml"), compress_to_fp16=False)


def write_ir(outdir):
    x = ops.parameter(ov.PartialShape([1, -1, -1, 3]), np.float32, name="x")
    scale = ops.constant(np.array(SCALE, np.float32).reshape(1, 1, 1, 3))
    bias = ops.constant(np.array(BIAS, np.float32).reshape(1, 1, 1, 3))
    save_ir(outdir, "affine", [named(ops.add(ops.multiply(x, scale), bias), "y")], [x])

    a = ops.parameter([1, 1, 1, 4], np.float32, name="a")
    b = ops.parameter([1, 1, 1, 4], np.float32, name="b")
    # A constant gives the weights file some bytes.
    zero = ops.constant(np.zeros((1, 1, 1, 4), np.float32))
    total = named(ops.add(ops.add(a, b), zero), "sum")
    product = named(ops.multiply(a, b), "prod")
    save_ir(outdir, "twoio", [total, product], [a, b])

    x = ops.parameter([1, 4, 1, 1], np.float32, name="x")
    one = ops.add(x, ops.constant(np.ones((1, 4, 1, 1), np.float32)))
    outputs = [named(ops.convert(one, t), n) for t, n in ((np.int32, "i32"), (np.uint8, "u8"), (np.int8, "i8"))]
    save_ir(outdir, "types", outputs, [x])

    x = ops.parameter([1, 4, 1, 1], np.float32, name="x")
    one = ops.add(x, ops.constant(np.ones((1, 4, 1, 1), np.float32)))
    save_ir(outdir, "wide", [named(ops.convert(one, np.int64), "i64")], [x])

    x = ops.parameter([1, 4, 1, 1], np.float32, name="x")
    shape = ops.constant(np.array([1, 1, 1, 2, 2], np.int64))
    save_ir(outdir, "rank5", [named(ops.reshape(x, shape, False), "r5")], [x])

    size, channels = CONV_IR
    x = ops.parameter([1, size, size, 3], np.float32, name="x")
    y = ops.transpose(x, ops.constant(np.array([0, 3, 1, 2], np.int64)))
    for weights in conv_weights(channels):
        y = ops.relu(ops.convolution(y, ops.constant(weights), [1, 1], [1, 1], [1, 1], [1, 1]))
    save_ir(outdir, "conv", [named(y, "features")], [x])


# ------------------------------------------------------------------------------------------ TensorFlow Lite


class Flatbuffer:
    """One subgraph under construction: tensors, operators and their constant buffers."""

    def __init__(self):
        self.tensors = []  # (name, type, shape, signature, buffer index)
        self.buffers = [b""]  # buffer 0 stays empty, as the format wants
        self.operators = []  # (opcode index, inputs, outputs)
        self.opcodes = []

    def tensor(self, name, shape, ttype=tflite.TensorType.FLOAT32, data=None, signature=None):
        buffer = 0
        if data is not None:
            self.buffers.append(np.ascontiguousarray(data).tobytes())
            buffer = len(self.buffers) - 1
        self.tensors.append((name, ttype, list(shape), signature, buffer))
        return len(self.tensors) - 1

    def op(self, code, inputs, outputs):
        if code not in self.opcodes:
            self.opcodes.append(code)
        self.operators.append((self.opcodes.index(code), inputs, outputs))

    def write(self, path, inputs, outputs, options=None):
        options = options or {}
        b = flatbuffers.Builder(1024)

        def int_vector(start, values):
            start(b, len(values))
            for v in reversed(values):
                b.PrependInt32(v)
            return b.EndVector()

        buffers = []
        for data in self.buffers:
            vector = b.CreateByteVector(data) if data else None
            tflite.BufferStart(b)
            if vector is not None:
                tflite.BufferAddData(b, vector)
            buffers.append(tflite.BufferEnd(b))

        tensors = []
        for name, ttype, shape, signature, buffer in self.tensors:
            name_offset = b.CreateString(name)
            shape_offset = int_vector(tflite.TensorStartShapeVector, shape)
            signature_offset = int_vector(tflite.TensorStartShapeSignatureVector, signature) if signature else None
            tflite.TensorStart(b)
            tflite.TensorAddShape(b, shape_offset)
            if signature_offset is not None:
                tflite.TensorAddShapeSignature(b, signature_offset)
            tflite.TensorAddType(b, ttype)
            tflite.TensorAddBuffer(b, buffer)
            tflite.TensorAddName(b, name_offset)
            tensors.append(tflite.TensorEnd(b))

        operators = []
        for index, (opcode, op_inputs, op_outputs) in enumerate(self.operators):
            inputs_offset = int_vector(tflite.OperatorStartInputsVector, op_inputs)
            outputs_offset = int_vector(tflite.OperatorStartOutputsVector, op_outputs)
            built = options.get(index)(b) if index in options else None
            tflite.OperatorStart(b)
            tflite.OperatorAddOpcodeIndex(b, opcode)
            tflite.OperatorAddInputs(b, inputs_offset)
            tflite.OperatorAddOutputs(b, outputs_offset)
            if built is not None:
                tflite.OperatorAddBuiltinOptionsType(b, built[0])
                tflite.OperatorAddBuiltinOptions(b, built[1])
            operators.append(tflite.OperatorEnd(b))

        def table_vector(start, offsets):
            start(b, len(offsets))
            for o in reversed(offsets):
                b.PrependUOffsetTRelative(o)
            return b.EndVector()

        tensors_offset = table_vector(tflite.SubGraphStartTensorsVector, tensors)
        operators_offset = table_vector(tflite.SubGraphStartOperatorsVector, operators)
        inputs_offset = int_vector(tflite.SubGraphStartInputsVector, inputs)
        outputs_offset = int_vector(tflite.SubGraphStartOutputsVector, outputs)
        tflite.SubGraphStart(b)
        tflite.SubGraphAddTensors(b, tensors_offset)
        tflite.SubGraphAddInputs(b, inputs_offset)
        tflite.SubGraphAddOutputs(b, outputs_offset)
        tflite.SubGraphAddOperators(b, operators_offset)
        subgraph = tflite.SubGraphEnd(b)

        opcodes = []
        for code in self.opcodes:
            tflite.OperatorCodeStart(b)
            tflite.OperatorCodeAddDeprecatedBuiltinCode(b, code)
            tflite.OperatorCodeAddBuiltinCode(b, code)
            tflite.OperatorCodeAddVersion(b, 1)
            opcodes.append(tflite.OperatorCodeEnd(b))

        opcodes_offset = table_vector(tflite.ModelStartOperatorCodesVector, opcodes)
        subgraphs_offset = table_vector(tflite.ModelStartSubgraphsVector, [subgraph])
        buffers_offset = table_vector(tflite.ModelStartBuffersVector, buffers)
        description = b.CreateString("vindral test model")
        tflite.ModelStart(b)
        tflite.ModelAddVersion(b, 3)
        tflite.ModelAddOperatorCodes(b, opcodes_offset)
        tflite.ModelAddSubgraphs(b, subgraphs_offset)
        tflite.ModelAddDescription(b, description)
        tflite.ModelAddBuffers(b, buffers_offset)
        b.Finish(tflite.ModelEnd(b), file_identifier=b"TFL3")
        with open(path, "wb") as f:
            f.write(b.Output())


def conv_options(b):
    tflite.Conv2DOptionsStart(b)
    tflite.Conv2DOptionsAddPadding(b, tflite.Padding.SAME)
    tflite.Conv2DOptionsAddStrideW(b, 1)
    tflite.Conv2DOptionsAddStrideH(b, 1)
    tflite.Conv2DOptionsAddDilationWFactor(b, 1)
    tflite.Conv2DOptionsAddDilationHFactor(b, 1)
    tflite.Conv2DOptionsAddFusedActivationFunction(b, tflite.ActivationFunctionType.RELU)
    return tflite.BuiltinOptions.Conv2DOptions, tflite.Conv2DOptionsEnd(b)


def write_tflite(outdir):
    op = tflite.BuiltinOperator

    g = Flatbuffer()
    x = g.tensor("x", [1, 2, 4, 3], signature=[1, -1, -1, 3])
    scale = g.tensor("scale", [1, 1, 1, 3], data=np.array(SCALE, np.float32))
    bias = g.tensor("bias", [1, 1, 1, 3], data=np.array(BIAS, np.float32))
    scaled = g.tensor("scaled", [1, 2, 4, 3])
    y = g.tensor("y", [1, 2, 4, 3])
    g.op(op.MUL, [x, scale], [scaled])
    g.op(op.ADD, [scaled, bias], [y])
    g.write(os.path.join(outdir, "affine.tflite"), [x], [y])

    g = Flatbuffer()
    a = g.tensor("a", [1, 1, 1, 4])
    b = g.tensor("b", [1, 1, 1, 4])
    total = g.tensor("sum", [1, 1, 1, 4])
    product = g.tensor("prod", [1, 1, 1, 4])
    g.op(op.ADD, [a, b], [total])
    g.op(op.MUL, [a, b], [product])
    g.write(os.path.join(outdir, "twoio.tflite"), [a, b], [total, product])

    g = Flatbuffer()
    ids = g.tensor("ids", [1, 1, 1, 5], tflite.TensorType.INT32, signature=[1, 1, 1, -1])
    floats = g.tensor("floats", [1, 1, 1, 5])
    half = g.tensor("half", [1], data=np.array([0.5], np.float32))
    scores = g.tensor("scores", [1, 1, 1, 5])
    g.op(op.CAST, [ids], [floats])
    g.op(op.MUL, [floats, half], [scores])
    g.write(os.path.join(outdir, "words.tflite"), [ids], [scores])

    g = Flatbuffer()
    size, channels = CONV_TFLITE
    y = g.tensor("x", [1, size, size, 3])
    first = y
    options = {}
    weights_list = conv_weights(channels)
    for i, weights in enumerate(weights_list):
        # OIHW to the runtime's OHWI.
        out_channels = weights.shape[0]
        filt = g.tensor("w%d" % i, [out_channels, 3, 3, weights.shape[1]], data=weights.transpose(0, 2, 3, 1))
        bias = g.tensor("b%d" % i, [out_channels], data=np.zeros(out_channels, np.float32))
        last = i == len(weights_list) - 1
        out = g.tensor("features" if last else "c%d" % i, [1, size, size, out_channels])
        options[len(g.operators)] = conv_options
        g.op(op.CONV_2D, [y, filt, bias], [out])
        y = out
    g.write(os.path.join(outdir, "conv.tflite"), [first], [y], options)


def main():
    outdir = sys.argv[1]
    os.makedirs(outdir, exist_ok=True)
    write_ir(outdir)
    write_tflite(outdir)


if __name__ == "__main__":
    main()
