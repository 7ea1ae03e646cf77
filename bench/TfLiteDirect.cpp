/*
 * Runs a TensorFlow Lite model straight through the C API on one thread, as one implementation of
 * the DirectRuntime interface. The factory at the end loads the model once and returns null on
 * failure; after that, run may be called repeatedly with its own input shape each time. The model
 * bytes, model, options and interpreter share the object's lifetime.
 */
#include <tensorflow/lite/c/c_api.h>

#include <filesystem>

#include "DirectRuntime.h"
#include "graph/Files.h"

namespace vindral::bench {

namespace {

class TfLiteDirect final : public DirectRuntime {
 public:
  ~TfLiteDirect() override {
    // The interpreter goes before the model it runs; m_bytes, being a member, is freed only after
    // this body.
    TfLiteInterpreterDelete(m_interpreter);
    TfLiteInterpreterOptionsDelete(m_options);
    TfLiteModelDelete(m_model);
  }

  bool load(const std::string& path) {
    if (!readWholeFile(std::filesystem::path(path).u16string(), m_bytes)) return false;
    m_model = TfLiteModelCreate(m_bytes.data.get(), static_cast<size_t>(m_bytes.size));
    m_options = TfLiteInterpreterOptionsCreate();
    if (!m_model || !m_options) return false;
    // Options are read when the interpreter is created, so the thread count must be set before
    // that.
    TfLiteInterpreterOptionsSetNumThreads(m_options, 1);
    m_interpreter = TfLiteInterpreterCreate(m_model, m_options);
    return m_interpreter != nullptr;
  }

  // As the backend: resize and reallocate on every run, copy in, invoke, copy out.
  bool run(const float* input, const int32_t (&dims)[4], std::vector<float>* output) override {
    if (TfLiteInterpreterResizeInputTensor(m_interpreter, 0, dims, 4) != kTfLiteOk ||
        TfLiteInterpreterAllocateTensors(m_interpreter) != kTfLiteOk)
      return false;
    TfLiteTensor* in = TfLiteInterpreterGetInputTensor(m_interpreter, 0);
    // The byte count comes from the resized tensor, so input must hold the product of dims: {1,
    // 48, 192, 3} of floats means 27,648 values, 110,592 bytes.
    if (TfLiteTensorCopyFromBuffer(in, input, TfLiteTensorByteSize(in)) != kTfLiteOk ||
        TfLiteInterpreterInvoke(m_interpreter) != kTfLiteOk)
      return false;
    const TfLiteTensor* out = TfLiteInterpreterGetOutputTensor(m_interpreter, 0);
    if (!out) return false;
    // A null output still runs the model but skips the copy out.
    if (!output) return true;
    output->resize(TfLiteTensorByteSize(out) / sizeof(float));
    return TfLiteTensorCopyToBuffer(out, output->data(), TfLiteTensorByteSize(out)) == kTfLiteOk;
  }

 private:
  FileBuffer m_bytes;  // a heap block's alignment, as the runtime reads the model in place
  TfLiteModel* m_model = nullptr;
  TfLiteInterpreterOptions* m_options = nullptr;
  TfLiteInterpreter* m_interpreter = nullptr;
};

}  // namespace

std::unique_ptr<DirectRuntime> directTfLite(const std::string& modelPath) {
  auto runtime = std::make_unique<TfLiteDirect>();
  // On failure the destructor releases whatever load had already created.
  if (!runtime->load(modelPath)) return nullptr;
  return runtime;
}

}  // namespace vindral::bench
