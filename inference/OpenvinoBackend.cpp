// The backend over the OpenVINO runtime, through its C interface (the one that links on every platform).
#include <openvino/c/openvino.h>

#include <atomic>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "graph/Files.h"
#include "graph/NewHandler.h"
#include "graph/Owned.h"
#include "inference/Backend.h"

namespace vindral {

namespace {

constexpr const char* kOwner = "OpenvinoBackend";
constexpr const char* kDevice = "CPU";
constexpr const char* kCacheCapacityKey = "CPU_RUNTIME_CACHE_CAPACITY";
constexpr const char* kCacheCapacity = "2";
constexpr size_t kMaxRank = 4;
// Requests kept at once: one whose outputs are being read while the next run goes on another is the usual
// case; more are held only by records kept across several runs.
constexpr size_t kMaxRequests = 4;

using Core = Owned<ov_core_t, ov_core_free>;
using Model = Owned<ov_model_t, ov_model_free>;
using CompiledModel = Owned<ov_compiled_model_t, ov_compiled_model_free>;
using InferRequest = Owned<ov_infer_request_t, ov_infer_request_free>;
using Tensor = Owned<ov_tensor_t, ov_tensor_free>;

/// An infer request with the count of output records of its last run that are still held.
struct RequestSlot {
  InferRequest handle;
  std::atomic<size_t> held{0};
};
/// A request, shared by the backend and by what its output records keep alive.
using Request = std::shared_ptr<RequestSlot>;
using Port = Owned<ov_output_const_port_t, ov_output_const_port_free>;

void freeText(const char* text) {
  ov_free(text);
}
using Text = std::unique_ptr<const char, Freer<const char, freeText>>;

/// A shape the runtime allocated.
class Shape {
 public:
  Shape() = default;
  Shape(const Shape&) = delete;
  Shape& operator=(const Shape&) = delete;
  ~Shape() {
    if (value.dims) ov_shape_free(&value);
  }
  ov_shape_t value{0, nullptr};
};

/// What an output record's bytes keep alive: the runtime tensor that holds them and the request that wrote
/// it, counted as held until the last copy of the record lets go. The count is given back with release
/// ordering, so that what the holders did with the bytes happens before the runtime writes them again.
class OutputHold {
 public:
  OutputHold(Tensor tensor, Request request) : m_tensor(std::move(tensor)), m_request(std::move(request)) {
    m_request->held.fetch_add(1, std::memory_order_relaxed);
  }
  ~OutputHold() { m_request->held.fetch_sub(1, std::memory_order_release); }
  OutputHold(const OutputHold&) = delete;
  OutputHold& operator=(const OutputHold&) = delete;

 private:
  Tensor m_tensor;
  Request m_request;
};

/// What a record says for a runtime element type: its TensorType and bytes per element.
struct ElementInfo {
  ov_element_type_e runtime;
  int32_t type;
  int64_t elemSize;
};
// By name: the runtime's enumeration counts differently from the record types.
constexpr ElementInfo kOutputElements[] = {
    {F32, TensorType_Float32, 4},
    {I32, TensorType_Int32, 4},
    {U8, TensorType_UInt8, 1},
    {I8, TensorType_Int8, 1},
};

/// Loads a model text and its weights, compiles it for the CPU with one stream, and runs it on float32
/// inputs bound over the records' own memory; output records share the runtime's output memory.
class OpenvinoBackend final : public backend {
 public:
  using backend::backend;

  int getOutputsTensors(TensorVec& outputs) override {
    if (!m_inferenceStarted) return fail(kOwner, 0, "inference is not started !!");
    if (m_requests.empty()) return fail(kOwner, 0, "infer request is null !!");
    const Request& request = m_requests[m_current];
    for (size_t i = 0; i < m_outputCount; ++i) {
      Tensor tensor;
      ov_tensor_t* made = nullptr;
      ov_status_e status = ov_infer_request_get_output_tensor_by_index(request->handle.get(), i, &made);
      tensor.reset(made);
      if (status != OK) return runtimeFailed(0, status, __func__);

      ZETensor record;
      record.name = m_outputNames[i];
      Shape shape;
      status = ov_tensor_get_shape(tensor.get(), &shape.value);
      if (status != OK) return runtimeFailed(0, status, __func__);
      if (shape.value.rank < 0 || static_cast<size_t>(shape.value.rank) > kMaxRank)
        return fail(kOwner, 0, "output tensor dims is greater than 4!!");
      for (int64_t j = 0; j < shape.value.rank; ++j) {
        const int64_t dim = shape.value.dims[j];
        if (dim < 0 || dim > std::numeric_limits<int32_t>::max())
          return fail(kOwner, 0, "output tensor dim is out of int range!!");
        record.params.dims[j] = static_cast<int32_t>(dim);
      }

      ov_element_type_e element;
      status = ov_tensor_get_element_type(tensor.get(), &element);
      if (status != OK) return runtimeFailed(0, status, __func__);
      const ElementInfo* info = nullptr;
      for (const ElementInfo& known : kOutputElements)
        if (known.runtime == element) info = &known;
      if (!info) return fail(kOwner, 0, "Unsupported tensor data type !!");
      record.params.type = info->type;
      record.params.elemSize = info->elemSize;

      size_t runtimeBytes = 0;
      status = ov_tensor_get_byte_size(tensor.get(), &runtimeBytes);
      if (status != OK) return runtimeFailed(0, status, __func__);
      const int64_t bytes = tensorByteSize(record.params);
      if (bytes < 0 || static_cast<uint64_t>(bytes) != runtimeBytes)
        return fail(kOwner, 0, "dataByteSize != ovTensor_byte_size !!");
      if (runtimeBytes == 0) {
        record.data = SharedBuffer::allocate(0);
      } else {
        // The record shares the request's own output memory instead of a copy; the request is not run again
        // while a record holds it (see `takeFreeRequest`).
        void* data = nullptr;
        status = ov_tensor_data(tensor.get(), &data);
        if (status != OK) return runtimeFailed(0, status, __func__);
        std::shared_ptr<const OutputHold> hold;
        try {
          hold = std::make_shared<const OutputHold>(std::move(tensor), request);
        } catch (const std::bad_alloc&) {
          return 0;  // silent: as hosts have always been told
        }
        record.data = SharedBuffer::adopt(data, runtimeBytes, std::move(hold));
      }
      if (!record.data) return 0;  // silent: as hosts have always been told
      outputs.push_back(std::move(record));
    }
    return 1;
  }

 protected:
  int initInternal(const BackendParams& params) override {
    const NoNewHandlerScope noNewHandler;
    if (params.modelPath.empty()) return fail(kOwner, BackendResult_BadArgument, "model_path is invalid !!");
    if (params.paramsPath.empty()) return fail(kOwner, BackendResult_BadArgument, "paramsPath is invalid !!");
    FileBuffer modelFile, weightsFile;
    ModelView modelView, weightsView;
    if (!readWholeFile(params.modelPath, modelFile))
      return fail(kOwner, BackendResult_RuntimeFailed, "load model buffer failed !!");
    if (!skipModelMarker(modelFile, modelView) || modelView.size == 0)
      return fail(kOwner, BackendResult_BadArgument, "model content is invalid !!");
    if (!readWholeFile(params.paramsPath, weightsFile))
      return fail(kOwner, BackendResult_RuntimeFailed, "load params buffer failed !!");
    if (!skipModelMarker(weightsFile, weightsView) || weightsView.size == 0)
      return fail(kOwner, BackendResult_BadArgument, "params content is invalid !!");

    // A failed attempt leaves nothing behind; the next one starts from a fresh core.
    release();
    const int result = load(params, modelView, weightsView);
    if (result != BackendResult_Success) release();
    return result;
  }

  int inferInternal(const TensorVec& inputs) override {
    if (!m_model) return fail(kOwner, BackendResult_RunFailed, "m_model is null!!");
    if (inputs.size() != m_inputCount)
      return fail(kOwner, BackendResult_RunFailed, "input data number is wrong!!");
    const NoNewHandlerScope noNewHandler;
    if (const int taken = takeFreeRequest(); taken != BackendResult_Success) return taken;
    ov_infer_request_t* const request = m_requests[m_current]->handle.get();
    for (size_t i = 0; i < inputs.size(); ++i) {
      const ZETensor& record = inputs[i];
      if (record.params.elemSize != sizeof(float))
        return fail(kOwner, BackendResult_RunFailed, "input tensor elemSize is not 4!!");
      const int64_t bytes = tensorByteSize(record.params);
      if (!record.data || bytes < 0 || static_cast<uint64_t>(bytes) > record.data.size())
        return fail(kOwner, BackendResult_RunFailed, "input tensor data is smaller than its dims!!");
      const int64_t dims[kMaxRank] = {record.params.dims[0], record.params.dims[1], record.params.dims[2],
                                      record.params.dims[3]};
      Shape shape;
      ov_status_e status = ov_shape_create(kMaxRank, dims, &shape.value);
      if (status != OK) return runtimeFailed(BackendResult_RunFailed, status, __func__);
      ov_tensor_t* made = nullptr;
      status = ov_tensor_create_from_host_ptr(F32, shape.value, record.data.data(), &made);
      const Tensor tensor(made);
      if (status != OK) return runtimeFailed(BackendResult_RunFailed, status, __func__);
      status = ov_infer_request_set_input_tensor_by_index(request, i, tensor.get());
      if (status != OK) return runtimeFailed(BackendResult_RunFailed, status, __func__);
    }
    const ov_status_e status = ov_infer_request_infer(request);
    if (status != OK) return runtimeFailed(BackendResult_RunFailed, status, __func__);
    m_inferenceStarted = true;
    return BackendResult_Success;
  }

 private:
  // The runtime steps of a load; the caller releases what they made when one fails.
  int load(const BackendParams& params, const ModelView& modelView, const ModelView& weightsView) {
    constexpr int code = BackendResult_RuntimeFailed;
    ov_core_t* madeCore = nullptr;
    ov_status_e status = ov_core_create(&madeCore);
    const Core core(madeCore);
    if (status != OK) return runtimeFailed(code, status, "initInternal");

    // The model keeps pointing into its weights, so they live in a tensor of the runtime's own memory
    // for as long as the backend.
    Shape weightsShape;
    const auto weightsSize = static_cast<int64_t>(weightsView.size);
    status = ov_shape_create(1, &weightsSize, &weightsShape.value);
    if (status != OK) return runtimeFailed(code, status, "initInternal");
    ov_tensor_t* madeWeights = nullptr;
    status = ov_tensor_create(U8, weightsShape.value, &madeWeights);
    m_weights.reset(madeWeights);
    if (status != OK) return runtimeFailed(code, status, "initInternal");
    void* weights = nullptr;
    status = ov_tensor_data(m_weights.get(), &weights);
    if (status != OK) return runtimeFailed(code, status, "initInternal");
    std::memcpy(weights, weightsView.data, weightsView.size);

    const ov_property_t cacheCapacity[] = {{kCacheCapacityKey, kCacheCapacity}};
    status = ov_core_set_properties(core.get(), kDevice, 1, cacheCapacity);
    if (status != OK) return runtimeFailed(code, status, "initInternal");

    ov_model_t* madeModel = nullptr;
    status = ov_core_read_model_from_memory_buffer(core.get(), reinterpret_cast<const char*>(modelView.data),
                                                   modelView.size, m_weights.get(), &madeModel);
    m_model.reset(madeModel);
    if (status != OK) return runtimeFailed(code, status, "initInternal");
    if (!m_model) return fail(kOwner, code, Site("read model is  failed!!", "initInternal"));
    status = ov_model_inputs_size(m_model.get(), &m_inputCount);
    if (status != OK) return runtimeFailed(code, status, "initInternal");

    const std::string streams = std::to_string(params.numThreads);
    const ov_property_t compileProperties[] = {{ov_property_key_num_streams, streams.c_str()}};
    ov_compiled_model_t* madeCompiled = nullptr;
    status =
        ov_core_compile_model_props(core.get(), m_model.get(), kDevice, 1, compileProperties, &madeCompiled);
    m_compiledModel.reset(madeCompiled);
    if (status != OK) return runtimeFailed(code, status, "initInternal");
    status = ov_compiled_model_outputs_size(m_compiledModel.get(), &m_outputCount);
    if (status != OK) return runtimeFailed(code, status, "initInternal");
    for (size_t i = 0; i < m_outputCount; ++i) m_outputNames.push_back(outputName(i));

    return addRequest(code, "initInternal");
  }

  /// A new request of the compiled model, made the current one.
  int addRequest(int code, const char* operation) {
    // The slot is made first, so that the runtime's request has its owner as soon as it exists.
    auto slot = std::make_shared<RequestSlot>();
    ov_infer_request_t* madeRequest = nullptr;
    const ov_status_e status = ov_compiled_model_create_infer_request(m_compiledModel.get(), &madeRequest);
    slot->handle.reset(madeRequest);
    if (status != OK) return runtimeFailed(code, status, operation);
    m_requests.push_back(std::move(slot));
    m_current = m_requests.size() - 1;
    return BackendResult_Success;
  }

  /// Makes current a request whose outputs no record holds any more (its last run's bytes may then be
  /// overwritten): the current one when it is free, else another free one, else a new one. Requests that
  /// records still hold beyond the bound are let go here and live on with their records.
  int takeFreeRequest() {
    auto isFree = [](const Request& request) { return request->held.load(std::memory_order_acquire) == 0; };
    if (isFree(m_requests[m_current])) return BackendResult_Success;
    for (size_t i = 0; i < m_requests.size(); ++i)
      if (isFree(m_requests[i])) {
        m_current = i;
        return BackendResult_Success;
      }
    // The new request is made before the oldest held one is let go, so that a failure leaves the list whole.
    const int added = addRequest(BackendResult_RunFailed, "inferInternal");
    if (added != BackendResult_Success) return added;
    if (m_requests.size() > kMaxRequests) {
      m_requests.erase(m_requests.begin());
      m_current = m_requests.size() - 1;
    }
    return BackendResult_Success;
  }

  /// The tensor name of output `index`; empty when the port has none.
  std::string outputName(size_t index) const {
    ov_output_const_port_t* madePort = nullptr;
    const ov_status_e status = ov_compiled_model_output_by_index(m_compiledModel.get(), index, &madePort);
    const Port port(madePort);
    if (status != OK) return {};
    char* madeName = nullptr;
    const ov_status_e named = ov_port_get_any_name(port.get(), &madeName);
    const Text name(madeName);
    if (named != OK) return {};
    return name ? std::string(name.get()) : std::string();
  }

  /// Reports the runtime's own text for a failed step (else the status's description) and returns `code`.
  int runtimeFailed(int code, ov_status_e status, const char* operation) const {
    const Text last(ov_get_last_err_msg());
    const char* text = last && *last ? last.get() : ov_get_error_info(status);
    return report(errorMsg.get(), kOwner, code, Site("%s", operation), text ? text : "OpenVINO error");
  }

  void release() {
    m_requests.clear();
    m_current = 0;
    m_compiledModel.reset();
    m_model.reset();
    m_weights.reset();
    m_inputCount = m_outputCount = 0;
    m_outputNames.clear();
  }

  Tensor m_weights;
  Model m_model;
  CompiledModel m_compiledModel;
  /// The infer requests: a run writes its outputs into its request's memory, which the output records share.
  std::vector<Request> m_requests;
  size_t m_current = 0;  ///< the request of the last run
  size_t m_inputCount = 0;
  size_t m_outputCount = 0;
  std::vector<std::string> m_outputNames;  ///< the tensor name of every output port, read once at load
  bool m_inferenceStarted = false;
};

const BackendFactory openvinoFactory(BackendType_OpenVino, makeBackend<OpenvinoBackend>);

}  // namespace

}  // namespace vindral
