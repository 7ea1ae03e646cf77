// The nodes that turn one tensor of a model's outputs into floats, a matrix or a float table.
#include <algorithm>
#include <cstring>
#include <limits>

#include "graph/Node.h"
#include "vindral.h"

namespace vindral {

namespace {

constexpr int kMaxIndex = 4;
constexpr int kMaxChannels = 512;  // the image library's channel limit

/// How many values the first `index` dims hold, each counted as at least 1; -1 past the 64-bit range.
int64_t leadingCount(const TensorParams& params, int index) {
  int64_t count = 1;
  for (int k = 0; k < index; ++k) {
    const int64_t dim = std::max(params.dims[k], 1);
    if (count > std::numeric_limits<int64_t>::max() / dim) return -1;
    count *= dim;
  }
  return count;
}

/// The record of `tensors` that `tensorIndex` selects, or null.
const ZETensor* selected(const TensorVec& tensors, int tensorIndex) {
  if (tensorIndex < 0 || static_cast<size_t>(tensorIndex) >= tensors.size()) return nullptr;
  return &tensors[static_cast<size_t>(tensorIndex)];
}

/// The two float nodes: their "index" and "tensorIndex" keys and the first steps of a run, which both
/// report with the same texts.
class FloatUnpackingNode : public Node {
 protected:
  /// Takes the tensor list into `tensors` and points `record` at the selected record, which has data, once
  /// "index" is known to be in range: Result_Success, or the failure reported as the caller's own.
  int takeRecord(DataStream& stream, TensorVec& tensors, const ZETensor*& record,
                 const char* operation = __builtin_FUNCTION()) const {
    if (!stream.take(inputNames[0], tensors))
      return fail(Result_Failed, {"TensorToFloatVec node pop input data failed!", operation});
    record = selected(tensors, m_tensorIndex);
    if (!record) return fail(Result_Failed, {"TensorToFloatVec node inputTensors is null!", operation});
    if (!record->data) return fail(Result_Failed, {"TensorToFloatVec node outData is nullptr!", operation});
    if (m_index < 1 || m_index > kMaxIndex)
      return fail(Result_InvalidInput, {"TensorToFloatVec index is invalid !", operation});
    return Result_Success;
  }

  int m_index = 0;
  int m_tensorIndex = 0;
};

/// A tensor's leading values as a flat float list. In: a tensor list. Out: a float list.
class TensorToFloatVecNode final : public FloatUnpackingNode {
 public:
  bool init(const ConfigMap& config) override {
    return readParams(
        config, "TensorToFloatVec node init param failed!",
        required("index", m_index, "TensorToFloatVec node get index failed!"),
        optional("tensorIndex", m_tensorIndex, 0, "TensorToFloatVec node get tensorIndex failed!"));
  }

  int forwrad(DataStream& stream) override {
    if (inputNames.empty()) return fail(Result_Failed, "TensorToFloatVec node inputNames size < 1!");
    // The list's buffers go with it on every way out.
    TensorVec tensors;
    const ZETensor* record = nullptr;
    if (const int taken = takeRecord(stream, tensors, record); taken != Result_Success) return taken;

    const int64_t count = leadingCount(record->params, m_index);
    if (!holdsFloats(*record, count))
      return fail(Result_Failed, "TensorToFloatVec node outData size is less than needed!");
    const float* values = record->data.as<const float>();
    FloatVec floats(values, values + count);
    tensors.clear();
    return storeOutputs(stream, std::move(floats));
  }

  int getType() const override { return NodeType_TensorToFloatVecNode; }
};

/// The image-library depth of a record type, or -1.
int depthOf(int32_t type) {
  switch (type) {
    case TensorType_Float32:
      return CV_32F;
    case TensorType_Int32:
      return CV_32S;
    case TensorType_UInt8:
      return CV_8U;
    case TensorType_Int16:
      return CV_16S;
    case TensorType_Int8:
      return CV_8S;
    case TensorType_Float16:
      return CV_16F;
    case TensorType_Float64:
      return CV_64F;
    default:
      return -1;
  }
}

/// A tensor as a matrix of dims[widthIndex] rows and dims[heightIndex] columns. In: a tensor list. Out: a
/// matrix with pixels of its own.
class TensorToCVMatNode final : public Node {
 public:
  bool init(const ConfigMap& config) override {
    return readParams(
        config, "TensorToCVMat node init param failed!",
        required("tensorIndex", m_tensorIndex, "TensorToCVMat node get tensorIndex failed!"),
        required("widthIndex", m_widthIndex, "TensorToCVMat node get widthIndex failed!"),
        required("heightIndex", m_heightIndex, "TensorToCVMat node get heightIndex failed!"),
        required("channelIndex", m_channelIndex, "TensorToCVMat node get channelIndex failed!"));
  }

  int forwrad(DataStream& stream) override {
    if (inputNames.empty()) return fail(Result_Failed, "TensorToCVMat node inputNames size < 1!");
    TensorVec tensors;
    if (!stream.take(inputNames[0], tensors))
      return fail(Result_Failed, "TensorToCVMat node pop input data failed!");
    const ZETensor* record = selected(tensors, m_tensorIndex);
    if (!record) return fail(Result_Failed, "TensorToCVMat node inputTensors is null!");
    for (const int index : {m_widthIndex, m_heightIndex, m_channelIndex})
      if (index < 0 || index >= kMaxIndex)
        return fail(Result_Failed, "TensorToCVMat node dims index is invalid!");
    const int32_t* dims = record->params.dims;
    const int rows = dims[m_widthIndex], cols = dims[m_heightIndex], channels = dims[m_channelIndex];
    if (rows < 0 || cols < 0)
      return fail(Result_Failed, "TensorToCVMat node width or height is less than 0!");
    if (channels < 1 || channels > kMaxChannels)
      return fail(Result_Failed, "TensorToCVMat node channel is out of range!");

    int depth = depthOf(record->params.type);
    if (depth < 0) {
      fail(Result_Failed, "TensorToCVMat node inputTensor.params.type is unsupported TensorType!");
      depth = CV_32F;
    }
    const int64_t recordBytes = tensorByteSize(record->params);
    const uint64_t matBytes = static_cast<uint64_t>(rows) * static_cast<uint64_t>(cols) *
                              static_cast<uint64_t>(channels) * static_cast<uint64_t>(CV_ELEM_SIZE1(depth));
    if (recordBytes < 0 || static_cast<uint64_t>(recordBytes) != matBytes)
      return fail(Result_Failed, "TensorToCVMat node tensor byte size is not equal to mat byte size!");
    if (matBytes > record->data.size())
      return fail(Result_Failed, "TensorToCVMat node outData size is less than needed!");

    cv::Mat mat(rows, cols, CV_MAKETYPE(depth, channels));
    if (matBytes > 0) std::memcpy(mat.data, record->data.data(), matBytes);
    tensors.clear();
    return storeOutputs(stream, std::move(mat));
  }

  int getType() const override { return NodeType_TensorToCVMatNode; }

 private:
  int m_tensorIndex = 0;
  int m_widthIndex = 0;
  int m_heightIndex = 0;
  int m_channelIndex = 0;
};

/// A tensor as a table of float rows, or of its columns. In: a tensor list. Out: a float table.
class TensorToFloatTwoDimVecNode final : public FloatUnpackingNode {
 public:
  bool init(const ConfigMap& config) override {
    return readParams(
        config, "TensorToFloatVecTab node init param failed!",
        required("rowsIndex", m_rowsIndex, "TensorToFloatVecTab node get data rows index failed!"),
        required("colsIndex", m_colsIndex, "TensorToFloatVecTab node get data cols index failed!"),
        required("index", m_index, "TensorToFloatVecTab node get index failed!"),
        optional("tensorIndex", m_tensorIndex, 0, "TensorToFloatVecTab node get tensorIndex failed!"),
        optional("needTranspose", m_needTranspose, false,
                 "TensorToFloatVecTab node get tensorIndex failed!"));
  }

  int forwrad(DataStream& stream) override {
    if (inputNames.empty()) return fail(Result_Failed, "TensorToCVMat node inputNames size < 1!");
    TensorVec tensors;
    const ZETensor* record = nullptr;
    if (const int taken = takeRecord(stream, tensors, record); taken != Result_Success) return taken;

    for (const int at : {m_rowsIndex, m_colsIndex})
      if (at < 0 || at >= kMaxIndex)
        return fail(Result_Failed, "TensorToFloatVec node rows or cols index is invalid!");
    // A position past the dims considered counts as 0.
    const auto dimAt = [&](int at) { return at < m_index ? record->params.dims[at] : 0; };
    const int32_t rows = dimAt(m_rowsIndex), cols = dimAt(m_colsIndex);
    if (rows <= 0 || cols <= 0) return Result_Failed;  // silent: as hosts have always been told
    const auto r = static_cast<size_t>(rows), c = static_cast<size_t>(cols);
    if (!holdsFloats(*record, static_cast<int64_t>(r * c)))
      return fail(Result_Failed, "TensorToFloatVec node outData size is less than needed!");

    const float* v = record->data.as<const float>();
    FloatTwoDimVec table;
    if (!m_needTranspose) {
      table.reserve(r);
      for (size_t i = 0; i < r; ++i) table.emplace_back(v + i * c, v + (i + 1) * c);
    } else {
      table.assign(c, FloatVec(r));
      for (size_t i = 0; i < r; ++i)
        for (size_t k = 0; k < c; ++k) table[k][i] = v[i * c + k];
    }
    tensors.clear();
    return storeOutputs(stream, std::move(table));
  }

  int getType() const override { return NodeType_TensorToFloatTwoDimVecNode; }

 private:
  int m_rowsIndex = 0;
  int m_colsIndex = 0;
  bool m_needTranspose = false;
};

const FactoryItem_Node<TensorToFloatVecNode> tensorToFloatVecNodeFactory(NodeType_TensorToFloatVecNode);
const FactoryItem_Node<TensorToCVMatNode> tensorToCVMatNodeFactory(NodeType_TensorToCVMatNode);
const FactoryItem_Node<TensorToFloatTwoDimVecNode> tensorToFloatTwoDimVecNodeFactory(
    NodeType_TensorToFloatTwoDimVecNode);

}  // namespace

}  // namespace vindral
