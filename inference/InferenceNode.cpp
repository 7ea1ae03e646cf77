// The node that runs a model inside a graph.
#include <cstring>

#include "graph/Node.h"
#include "inference/Backend.h"
#include "vindral.h"

namespace vindral {

namespace {

/// The model file, then the weights file.
constexpr size_t kMaxModelFiles = 2;

bool fewEnoughModelFiles(const std::vector<std::string>& names) {
  return names.size() <= kMaxModelFiles;
}

/// Runs a model through the backend of "backendType". In: one tensor per input name, and on the first run
/// the model file paths under the names of "modelFileNames". Out: the model's outputs as a tensor list; the
/// first output name gets the backend's buffers, every further name a copy of its own.
class InferenceNode final : public Node {
 public:
  bool init(const ConfigMap& config) override {
    return readParams(config, "Inference node init param failed!!",
                      required("backendType", m_backendType, "Inference node get backend type failed!"),
                      optional("precision", m_precision, 0, "Inference node get precision failed!"),
                      required("modelFileNames", m_modelFileNames,
                               "Inference node get model file names failed!", fewEnoughModelFiles));
  }

  int forwrad(DataStream& stream) override {
    if (inputNames.empty()) return fail(Result_Failed, "Inference node inputNames size < 1!");
    // What is taken here is released when the list goes, on every way out.
    TensorVec inputs;
    for (const std::string& input : inputNames) {
      ZETensor tensor;
      if (!stream.take(input, tensor)) return fail(Result_Failed, "Inference node pop input data failed!");
      inputs.push_back(std::move(tensor));
    }
    if (m_modelPaths.empty()) {
      for (const std::string& file : m_modelFileNames) {
        std::u16string path;
        if (!stream.take(file, path)) return fail(Result_Failed, "Inference node pop file path failed!");
        m_modelPaths.push_back(std::move(path));
      }
    }
    if (!initBackend()) return fail(Result_Failed, "Inference node init backend failed!");

    const int inferred = m_backend->infer(inputs);
    releaseTensorData(inputs);
    inputs.clear();
    if (inferred != BackendResult_Success)
      return fail(Result_Failed, "Inference node backend inference failed!");

    TensorVec outputs;
    if (m_backend->getOutputsTensors(outputs) != 1 || outputs.empty())
      return fail(Result_Failed, "Inference node getOutputsTensors failed!");
    for (size_t i = 0; i < outputNames.size(); ++i) {
      if (i == 0) {
        stream.set(outputNames[0], outputs);  // shares the backend's buffers
        continue;
      }
      TensorVec copy;
      if (!copyTensors(outputs, copy)) return Result_OutOfMemory;  // silent: as hosts have always been told
      stream.set(outputNames[i], std::move(copy));
    }
    return Result_Success;
  }

  int getType() const override { return NodeType_InferenceNode; }

 private:
  /// Creates the backend when there is none and loads the model unless it is loaded; a failed load keeps
  /// the backend and the paths for the next run.
  bool initBackend() {
    if (m_backendReady) return true;
    if (!m_backend) m_backend = createBackend(m_backendType, errorMsg);
    if (!m_backend) return false;
    BackendParams params;
    if (!m_modelPaths.empty()) params.modelPath = m_modelPaths[0];
    if (m_modelPaths.size() > 1) params.paramsPath = m_modelPaths[1];
    params.precision = m_precision;
    params.numThreads = 1;
    m_backendReady = m_backend->init(params) == BackendResult_Success;
    return m_backendReady;
  }

  /// Copies every record with a buffer of its own; false when memory runs out.
  static bool copyTensors(const TensorVec& source, TensorVec& copy) {
    for (const ZETensor& tensor : source) {
      ZETensor record;
      record.name = tensor.name;
      record.params = tensor.params;
      const int64_t bytes = tensorByteSize(tensor.params);
      const size_t size = bytes > 0 ? static_cast<size_t>(bytes) : 0;
      record.data = SharedBuffer::allocate(size);
      if (!record.data) return false;
      if (size > 0 && tensor.data)
        std::memcpy(record.data.data(), tensor.data.data(), std::min(size, tensor.data.size()));
      copy.push_back(std::move(record));
    }
    return true;
  }

  std::unique_ptr<backend> m_backend;
  bool m_backendReady = false;
  int m_backendType = 0;
  int m_precision = 0;
  std::vector<std::string> m_modelFileNames;
  std::vector<std::u16string> m_modelPaths;
};

const FactoryItem_Node<InferenceNode> inferenceNodeFactory(NodeType_InferenceNode);

}  // namespace

}  // namespace vindral
