/*
 * Loads a model from a file pair and runs it through OpenVINO's C interface, behind
 * `DirectRuntime`. The factory at the end hands the object out only once loading has succeeded,
 * and `run` relies on this because it uses the infer request without checking it. Loading goes
 * from file bytes to weights tensor, model, compiled model and infer request. Those four handles
 * live in members until the destructor, while shapes and per-run tensors are freed within the call
 * that made them.
 */
#include <openvino/c/openvino.h>

#include <cstring>
#include <filesystem>

#include "DirectRuntime.h"
#include "graph/Files.h"

namespace vindral::bench {

namespace {

std::string readAll(const std::string& path) {
  FileBuffer file;
  // An unreadable file comes back as an empty string, just as an empty file does, so the caller
  // sees no separate error.
  if (!readWholeFile(std::filesystem::path(path).u16string(), file)) return {};
  return std::string(reinterpret_cast<const char*>(file.data.get()), static_cast<size_t>(file.size));
}

class OpenVinoDirect final : public DirectRuntime {
 public:
  ~OpenVinoDirect() override {
    // Handles are released in the reverse of the order `load` made them; the null checks cover a
    // load that stopped part-way.
    if (m_request) ov_infer_request_free(m_request);
    if (m_compiled) ov_compiled_model_free(m_compiled);
    if (m_model) ov_model_free(m_model);
    if (m_weights) ov_tensor_free(m_weights);
  }

  bool load(const std::string& modelPath, const std::string& weightsPath) {
    const std::string text = readAll(modelPath), weights = readAll(weightsPath);
    ov_core_t* core = nullptr;
    if (ov_core_create(&core) != OK) return false;
    bool loaded = false;
    ov_shape_t shape{};
    const int64_t size = static_cast<int64_t>(weights.size());
    void* data = nullptr;
    const ov_property_t cache[] = {{"CPU_RUNTIME_CACHE_CAPACITY", "2"}};
    const ov_property_t streams[] = {{ov_property_key_num_streams, "1"}};
    if (ov_shape_create(1, &size, &shape) == OK) {
      // The chain stops at the first failure, leaving the handles made so far to the destructor.
      // The comma expression turns the copy into a true operand, placed after `data` has been set.
      // The model shares the weights tensor's memory, which is why that tensor is a member and not
      // a local.
      loaded =
          ov_tensor_create(U8, shape, &m_weights) == OK && ov_tensor_data(m_weights, &data) == OK &&
          (std::memcpy(data, weights.data(), weights.size()), true) &&
          ov_core_set_properties(core, "CPU", 1, cache) == OK &&
          ov_core_read_model_from_memory_buffer(core, text.data(), text.size(), m_weights, &m_model) == OK &&
          ov_core_compile_model_props(core, m_model, "CPU", 1, streams, &m_compiled) == OK &&
          ov_compiled_model_create_infer_request(m_compiled, &m_request) == OK;
      ov_shape_free(&shape);
    }
    ov_core_free(core);
    return loaded;
  }

  // As the backend: bind a float tensor over the input, infer, read the output's shape, type and bytes.
  bool run(const float* input, const int32_t (&dims)[4], std::vector<float>* output) override {
    const int64_t shapeDims[4] = {dims[0], dims[1], dims[2], dims[3]};
    ov_shape_t shape{};
    if (ov_shape_create(4, shapeDims, &shape) != OK) return false;
    ov_tensor_t* tensor = nullptr;
    // The tensor wraps the caller's floats without copying them, so `input` must stay valid
    // throughout the inference.
    bool ran = ov_tensor_create_from_host_ptr(F32, shape, const_cast<float*>(input), &tensor) == OK &&
               ov_infer_request_set_input_tensor_by_index(m_request, 0, tensor) == OK &&
               ov_infer_request_infer(m_request) == OK;
    ov_shape_free(&shape);
    if (tensor) ov_tensor_free(tensor);
    ov_tensor_t* out = nullptr;
    ov_shape_t outShape{};
    ov_element_type_e type;
    size_t bytes = 0;
    void* data = nullptr;
    // After a failed inference these queries are skipped, so `out` and `outShape.dims` stay null
    // and the clean-up passes over them.
    ran = ran && ov_infer_request_get_output_tensor_by_index(m_request, 0, &out) == OK &&
          ov_tensor_get_shape(out, &outShape) == OK && ov_tensor_get_element_type(out, &type) == OK &&
          ov_tensor_get_byte_size(out, &bytes) == OK && ov_tensor_data(out, &data) == OK;
    if (ran && output) {
      // The size arrives in bytes: 24 bytes of float output become 6 elements.
      output->resize(bytes / sizeof(float));
      std::memcpy(output->data(), data, bytes);
    }
    if (outShape.dims) ov_shape_free(&outShape);
    if (out) ov_tensor_free(out);
    return ran;
  }

 private:
  ov_tensor_t* m_weights = nullptr;
  ov_model_t* m_model = nullptr;
  ov_compiled_model_t* m_compiled = nullptr;
  ov_infer_request_t* m_request = nullptr;
};

}  // namespace

std::unique_ptr<DirectRuntime> directOpenVino(const std::string& modelPath, const std::string& weightsPath) {
  auto runtime = std::make_unique<OpenVinoDirect>();
  if (!runtime->load(modelPath, weightsPath)) return nullptr;
  return runtime;
}

}  // namespace vindral::bench
