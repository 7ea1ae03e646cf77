// The backend over the TensorFlow Lite runtime, through its flat C interface.
#include <tensorflow/lite/c/c_api.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "graph/Files.h"
#include "graph/NewHandler.h"
#include "graph/Owned.h"
#include "inference/Backend.h"

namespace vindral {

namespace {

constexpr const char* kOwner = "MorvexBackend";
constexpr int32_t kMaxRank = 4;
// The runtime reads the flatbuffer in place and expects it aligned like any heap block of its own.
constexpr size_t kModelAlignment = 64;

using LiteModel = Owned<TfLiteModel, TfLiteModelDelete>;
using Options = Owned<TfLiteInterpreterOptions, TfLiteInterpreterOptionsDelete>;
using Interpreter = Owned<TfLiteInterpreter, TfLiteInterpreterDelete>;

void freeAligned(unsigned char* block) {
  ::operator delete (block, std::align_val_t{kModelAlignment});
}
using AlignedBytes = std::unique_ptr<unsigned char, Freer<unsigned char, freeAligned>>;

/// Bytes per element of a runtime type, or 0 for a type without a fixed size.
int64_t elementSize(TfLiteType type) {
  switch (type) {
    case kTfLiteFloat32:
    case kTfLiteInt32:
    case kTfLiteUInt32:
      return 4;
    case kTfLiteUInt8:
    case kTfLiteBool:
    case kTfLiteInt8:
      return 1;
    case kTfLiteInt64:
    case kTfLiteComplex64:
    case kTfLiteFloat64:
    case kTfLiteUInt64:
      return 8;
    case kTfLiteInt16:
    case kTfLiteFloat16:
      return 2;
    case kTfLiteComplex128:
      return 16;
    default:
      return 0;
  }
}

/// The interpreter's own diagnostics go to the log rather than to the host's standard error.
__attribute__((format(printf, 2, 0))) void logRuntimeMessage(void*, const char* format, va_list args) {
  char text[1024];
  if (std::vsnprintf(text, sizeof text, format, args) < 0) return;
  logMessage(getLogger(), LogLevel_Warning, "", 0, "vindral::MorvexBackend::inferInternal", kModuleName, "%s",
             static_cast<const char*>(text));
}

/// Runs a TensorFlow Lite model with one thread; every run resizes the inputs to the records' four dims.
class MorvexBackend final : public backend {
 public:
  using backend::backend;

  int getOutputsTensors(TensorVec& outputs) override {
    if (!m_inferenceStarted) return fail(kOwner, 0, "inference is not started !!");
    if (!m_interpreter) return fail(kOwner, 0, "interpreter is null !!");
    const int32_t count = TfLiteInterpreterGetOutputTensorCount(m_interpreter.get());
    for (int32_t i = 0; i < count; ++i) {
      const TfLiteTensor* tensor = TfLiteInterpreterGetOutputTensor(m_interpreter.get(), i);
      const int32_t rank = TfLiteTensorNumDims(tensor);
      ZETensor record;
      const char* name = TfLiteTensorName(tensor);
      if (name) record.name = name;
      if (rank > kMaxRank) return fail(kOwner, 0, "output tensor dims is greater than 4!!");
      for (int32_t j = 0; j < rank; ++j) record.params.dims[j] = std::max(TfLiteTensorDim(tensor, j), 1);
      const TfLiteType type = TfLiteTensorType(tensor);
      record.params.type = type;
      record.params.elemSize = elementSize(type);
      if (record.params.elemSize == 0) return fail(kOwner, 0, "output tensor type is unsupported !!");
      const size_t bytes = TfLiteTensorByteSize(tensor);
      const int64_t expected = tensorByteSize(record.params);
      if (expected < 0 || static_cast<uint64_t>(expected) != bytes)
        return fail(kOwner, 0, "dimsSize != dataByteSize!!");
      record.data = SharedBuffer::allocate(bytes);
      if (!record.data) return 0;  // silent: as hosts have always been told
      if (TfLiteTensorCopyToBuffer(tensor, record.data.data(), bytes) != kTfLiteOk)
        return fail(kOwner, 0, "fail to copy output tensor !!");
      outputs.push_back(std::move(record));
    }
    return 1;
  }

 protected:
  int initInternal(const BackendParams& params) override {
    if (params.modelPath.empty()) return fail(kOwner, BackendResult_BadArgument, "model_path is invalid !!");
    // A failed attempt leaves nothing behind.
    release();
    FileBuffer file;
    if (!readWholeFile(params.modelPath, file))
      return fail(kOwner, BackendResult_RuntimeFailed, "load model buffer failed !!");
    ModelView view;
    if (!skipModelMarker(file, view) || view.size == 0)
      return fail(kOwner, BackendResult_BadArgument, "model content is invalid !!");
    m_modelBuffer.reset(static_cast<unsigned char*>(
        ::operator new (view.size, std::align_val_t{kModelAlignment}, std::nothrow)));
    if (!m_modelBuffer) return fail(kOwner, BackendResult_RuntimeFailed, "load model buffer failed !!");
    std::memcpy(m_modelBuffer.get(), view.data, view.size);

    const int result = load(params, view.size);
    if (result != BackendResult_Success) release();
    return result;
  }

  int inferInternal(const TensorVec& inputs) override {
    if (!m_interpreter) return fail(kOwner, BackendResult_RuntimeFailed, "interpreter is null !!");
    if (static_cast<int64_t>(inputs.size()) != TfLiteInterpreterGetInputTensorCount(m_interpreter.get()))
      return fail(kOwner, BackendResult_BadArgument, "input number is wrong !!");
    const int allocated = allocateInputTensor(inputs);
    if (allocated != BackendResult_Success) return allocated;
    if (TfLiteInterpreterInvoke(m_interpreter.get()) != kTfLiteOk)
      return fail(kOwner, BackendResult_RunFailed, "fail to run invoke !!");
    m_inferenceStarted = true;
    return BackendResult_Success;
  }

 private:
  // Part of initInternal, and reported under its name.
  int load(const BackendParams& params, size_t modelSize) {
    m_liteModel.reset(TfLiteModelCreate(m_modelBuffer.get(), modelSize));
    if (!m_liteModel)
      return fail(kOwner, BackendResult_RuntimeFailed, Site("fail to create model !!", "initInternal"));
    m_options.reset(TfLiteInterpreterOptionsCreate());
    if (!m_options)
      return fail(kOwner, BackendResult_RuntimeFailed, Site("fail to create options !!", "initInternal"));
    if (params.numThreads > 0) TfLiteInterpreterOptionsSetNumThreads(m_options.get(), params.numThreads);
    TfLiteInterpreterOptionsSetErrorReporter(m_options.get(), logRuntimeMessage, nullptr);
    m_interpreter.reset(TfLiteInterpreterCreate(m_liteModel.get(), m_options.get()));
    if (!m_interpreter)
      return fail(kOwner, BackendResult_RuntimeFailed, Site("fail to create interpreter !!", "initInternal"));
    return BackendResult_Success;
  }

  int allocateInputTensor(const TensorVec& inputs) {
    constexpr int code = BackendResult_InputFailed;
    if (inputs.empty()) return fail(kOwner, code, "input ZETensor is null !!");
    if (!m_interpreter) return fail(kOwner, code, "interpreter is null !!");
    for (size_t i = 0; i < inputs.size(); ++i) {
      if (TfLiteInterpreterResizeInputTensor(m_interpreter.get(), static_cast<int32_t>(i),
                                             inputs[i].params.dims, kMaxRank) != kTfLiteOk)
        return fail(kOwner, code, "fail to resize input tensor !!");
    }
    TfLiteStatus status;
    {
      const NoNewHandlerScope noNewHandler;
      status = TfLiteInterpreterAllocateTensors(m_interpreter.get());
    }
    if (status != kTfLiteOk) return fail(kOwner, code, "fail to allocate tensors !!");
    for (size_t i = 0; i < inputs.size(); ++i) {
      const ZETensor& record = inputs[i];
      TfLiteTensor* tensor = TfLiteInterpreterGetInputTensor(m_interpreter.get(), static_cast<int32_t>(i));
      const size_t bytes = TfLiteTensorByteSize(tensor);
      const int64_t recordBytes = tensorByteSize(record.params);
      if (recordBytes < 0 || static_cast<uint64_t>(recordBytes) != bytes)
        return fail(kOwner, code, "inputs tensor inputDataSize != dataByteSize !!");
      if (!record.data) return fail(kOwner, code, "inputs tensor data buffer is nullptr!!!");
      if (record.data.size() < bytes)
        return fail(kOwner, code, "inputs tensor data buffer is smaller than dataByteSize !!");
      if (TfLiteTensorCopyFromBuffer(tensor, record.data.data(), bytes) != kTfLiteOk)
        return fail(kOwner, code, "fail to copy input tensor !!");
    }
    return BackendResult_Success;
  }

  void release() {
    m_liteModel.reset();
    m_options.reset();
    m_interpreter.reset();
    m_modelBuffer.reset();
  }

  // Declared so that destruction releases the model, the options, the interpreter and then the bytes that
  // they read.
  AlignedBytes m_modelBuffer;
  Interpreter m_interpreter;
  Options m_options;
  LiteModel m_liteModel;
  bool m_inferenceStarted = false;
};

const BackendFactory tfliteFactory(BackendType_TensorFlowLite, makeBackend<MorvexBackend>);

}  // namespace

}  // namespace vindral
