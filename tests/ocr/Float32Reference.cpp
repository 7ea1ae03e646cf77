/*
 * Runs one model through OpenVINO's C interface and hands back its first output as plain floats.
 * The constructor builds a chain of core, compiled model and infer request, and sets m_model only
 * once all three exist, so a non-null m_model is what run() and precision() test before touching a
 * handle. Successive runs share that one request, so calls on the same object must not overlap.
 */
#include "ocr/Float32Reference.h"

#include <openvino/c/openvino.h>

#include <cstring>

#include "graph/Owned.h"

namespace vindral::test {

namespace {

using Core = Owned<ov_core_t, ov_core_free>;
using CompiledModel = Owned<ov_compiled_model_t, ov_compiled_model_free>;
using InferRequest = Owned<ov_infer_request_t, ov_infer_request_free>;
using Tensor = Owned<ov_tensor_t, ov_tensor_free>;

std::string failure(const char* call, ov_status_e status) {
  return std::string(call) + " failed: " + ov_get_error_info(status);
}

}  // namespace

// Members are destroyed in reverse order, so the request goes before the compiled model and the
// core last.
struct Float32Reference::Model {
  Core core;
  CompiledModel compiled;
  InferRequest request;
};

Float32Reference::Float32Reference(const std::filesystem::path& xml) {
  // Held locally until the end: an early return releases the handles made so far and leaves
  // m_model null.
  auto model = std::make_unique<Model>();
  ov_core_t* core = nullptr;
  ov_status_e status = ov_core_create(&core);
  if (status != OK) {
    m_error = failure("ov_core_create", status);
    return;
  }
  model->core.reset(core);
  ov_compiled_model_t* compiled = nullptr;
  // The 2 counts the trailing arguments, one key and one value, not the number of properties.
  status = ov_core_compile_model_from_file(core, xml.string().c_str(), "CPU", 2, &compiled,
                                           ov_property_key_hint_inference_precision, "f32");
  if (status != OK) {
    m_error = failure("ov_core_compile_model_from_file", status) + " (" + xml.string() + ")";
    return;
  }
  model->compiled.reset(compiled);
  ov_infer_request_t* request = nullptr;
  status = ov_compiled_model_create_infer_request(compiled, &request);
  if (status != OK) {
    m_error = failure("ov_compiled_model_create_infer_request", status);
    return;
  }
  model->request.reset(request);
  m_model = std::move(model);
}

// Defined here because unique_ptr can delete Model only where the type is complete.
Float32Reference::~Float32Reference() = default;

std::string Float32Reference::precision() const {
  if (!m_model) return {};
  char* value = nullptr;
  if (ov_compiled_model_get_property(m_model->compiled.get(), ov_property_key_hint_inference_precision,
                                     &value) != OK)
    return {};
  std::string precision(value);
  ov_free(value);
  return precision;
}

std::vector<float> Float32Reference::run(const std::vector<float>& input, const std::vector<int64_t>& dims) {
  if (!m_model) return {};
  ov_shape_t shape{0, nullptr};
  ov_status_e status = ov_shape_create(static_cast<int64_t>(dims.size()), dims.data(), &shape);
  if (status != OK) {
    m_error = failure("ov_shape_create", status);
    return {};
  }
  // The tensor wraps the caller's memory without copying, so `input` must hold as many floats as
  // the product of `dims`: {1, 3, 48, 192} needs 27648.
  ov_tensor_t* made = nullptr;
  // The runtime only reads an input tensor; its interface takes the pointer as writable.
  status = ov_tensor_create_from_host_ptr(F32, shape, const_cast<float*>(input.data()), &made);
  // Freed ahead of the status check so that both paths release it.
  ov_shape_free(&shape);
  if (status != OK) {
    m_error = failure("ov_tensor_create_from_host_ptr", status);
    return {};
  }
  const Tensor in(made);
  status = ov_infer_request_set_input_tensor_by_index(m_model->request.get(), 0, in.get());
  if (status == OK) status = ov_infer_request_infer(m_model->request.get());
  if (status != OK) {
    m_error = failure("ov_infer_request_infer", status);
    return {};
  }
  status = ov_infer_request_get_output_tensor_by_index(m_model->request.get(), 0, &made);
  if (status != OK) {
    m_error = failure("ov_infer_request_get_output_tensor_by_index", status);
    return {};
  }
  const Tensor out(made);
  ov_element_type_e type = DYNAMIC;
  size_t count = 0;
  void* data = nullptr;
  status = ov_tensor_get_element_type(out.get(), &type);
  if (status == OK) status = ov_tensor_get_size(out.get(), &count);
  if (status == OK) status = ov_tensor_data(out.get(), &data);
  if (status != OK) {
    m_error = failure("ov_tensor_data", status);
    return {};
  }
  // `count` is in elements, not bytes: 100 values of a 16-bit type fill 200 bytes, and the copy
  // below would read 400.
  if (type != F32) {
    m_error = "the model's first output is not float32";
    return {};
  }
  // Copied out because the next inference may overwrite the request's output memory.
  std::vector<float> values(count);
  std::memcpy(values.data(), data, count * sizeof(float));
  return values;
}

}  // namespace vindral::test
