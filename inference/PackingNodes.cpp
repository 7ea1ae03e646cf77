// The nodes that pack matrices and integer lists into one tensor record for a model input.
#include <atomic>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "graph/Conditions.h"
#include "graph/Node.h"
#include "vindral.h"

namespace vindral {

namespace {

/// The values a layout letter stands for.
struct LayoutValues {
  int64_t n, c, h, w;
};

enum LayoutFault { Layout_Ok, Layout_WrongSize, Layout_NotString, Layout_UnknownLetter, Layout_OutOfRange };

constexpr Json::ArrayIndex kLayoutSize = 4;

/// Fills `dims` in the order of `layout`, four one-letter strings of "n", "c", "h", "w".
LayoutFault layoutDims(const Json::Value& layout, const LayoutValues& values, int32_t (&dims)[4]) {
  if (!layout.isArray() || layout.size() != kLayoutSize) return Layout_WrongSize;
  for (Json::ArrayIndex k = 0; k < kLayoutSize; ++k) {
    const Json::Value& entry = layout[k];
    if (!entry.isString()) return Layout_NotString;
    const std::string letter = entry.asString();
    int64_t value;
    if (letter == "n")
      value = values.n;
    else if (letter == "c")
      value = values.c;
    else if (letter == "h")
      value = values.h;
    else if (letter == "w")
      value = values.w;
    else
      return Layout_UnknownLetter;
    if (value < 0 || value > std::numeric_limits<int32_t>::max()) return Layout_OutOfRange;
    dims[k] = static_cast<int32_t>(value);
  }
  return Layout_Ok;
}

/// What a packing node reports for each fault of its layout.
struct LayoutSites {
  Site wrongSize;
  Site notString;
  Site unknownLetter;
  Site outOfRange;
};

/// The site of `fault`, which is not Layout_Ok.
Site layoutSite(LayoutFault fault, const LayoutSites& sites) {
  switch (fault) {
    case Layout_WrongSize:
      return sites.wrongSize;
    case Layout_NotString:
      return sites.notString;
    case Layout_UnknownLetter:
      return sites.unknownLetter;
    case Layout_Ok:
    case Layout_OutOfRange:
      break;
  }
  return sites.outOfRange;
}

/// The layout messages of CVMatToTensorNode, which Int32VectorToTensorNode reports as well. Both report them
/// from their forwrad.
const LayoutSites kMatLayoutSites{{"CVMatToTensor node layout size not equal to 4!", "forwrad"},
                                  {"CVMatToTensor node layout element type is not string!", "forwrad"},
                                  {"CVMatToTensor node layout element is not n, c, h or w!", "forwrad"},
                                  {"CVMatToTensor node layout dim is out of int range!", "forwrad"}};
const LayoutSites kMatVecLayoutSites{
    {"CVMatVecToTensorNode node layout size not equal to 4!", "forwrad"},
    {"CVMatVecToTensorNode node layout element type is not string!", "forwrad"},
    {"CVMatVecToTensorNode node layout element is not n, c, h or w!", "forwrad"},
    {"CVMatVecToTensorNode node layout dim is out of int range!", "forwrad"}};

/// A matrix's bytes as they lie, whether its rows are contiguous or not.
size_t matrixBytes(const cv::Mat& mat) {
  return mat.total() * mat.elemSize();
}

/// Copies a matrix of at most two dimensions row by row to `target`; its bytes follow one another there.
void copyMatrix(const cv::Mat& mat, unsigned char* target) {
  const size_t rowBytes = static_cast<size_t>(mat.cols) * mat.elemSize();
  if (mat.isContinuous()) {
    std::memcpy(target, mat.data, matrixBytes(mat));
    return;
  }
  for (int r = 0; r < mat.rows; ++r)
    std::memcpy(target + static_cast<size_t>(r) * rowBytes, mat.ptr(r), rowBytes);
}

/// Whether nothing but `mat` holds its pixels: memory that the image library allocated and counts, one
/// header on it, no device image over it, its rows one after another. Such a matrix can lend its bytes to a
/// record instead of a copy, since no one else can see or change them.
bool soleContinuousHolder(const cv::Mat& mat) {
  // The counts are read as the library changes them, atomically.
  return mat.u != nullptr && std::atomic_ref<int>(mat.u->refcount).load(std::memory_order_acquire) == 1 &&
         std::atomic_ref<int>(mat.u->urefcount).load(std::memory_order_acquire) == 0 && mat.isContinuous();
}

/// Whether the record's dims promise no more bytes than `available`.
bool fitsData(const TensorParams& params, size_t available) {
  const int64_t bytes = tensorByteSize(params);
  return bytes >= 0 && static_cast<uint64_t>(bytes) <= available;
}

/// Packs one image matrix. In: a matrix. Out: a tensor record.
class CVMatToTensorNode final : public Node {
 public:
  bool init(const ConfigMap& config) override {
    return readParams(config, "CVMatToTensor node init param failed!!",
                      optional("elemsize", m_elemSize, 4, "CVMatToTensor node get elem size failed!"),
                      required("name", m_name, "CVMatToTensor node get model input name failed!"),
                      required("layout", m_layout, "CVMatToTensor node get layout failed!!", isArray));
  }

  int forwrad(DataStream& stream) override {
    if (inputNames.empty()) return fail(Result_Failed, "CVMatToTensor node inputNames size < 1!");
    cv::Mat mat;
    if (!stream.takeMat(inputNames[0], mat))
      return fail(Result_Failed, "CVMatToTensor node pop input data failed!");
    if (mat.dims > 2)
      return fail(Result_InvalidInput, "CVMatToTensor node input mat dims is greater than 2!");
    if (m_elemSize < 1) return fail(Result_InvalidInput, "CVMatToTensor node elem size is less than 1!");

    ZETensor record;
    record.name = m_name;
    record.params.elemSize = m_elemSize;
    const LayoutFault fault =
        layoutDims(m_layout, {1, mat.channels(), mat.rows, mat.cols}, record.params.dims);
    if (fault != Layout_Ok) return fail(Result_InvalidInput, layoutSite(fault, kMatLayoutSites));
    const size_t bytes = matrixBytes(mat);
    if (!fitsData(record.params, bytes))
      return fail(Result_InvalidInput, "CVMatToTensor node tensor byte size is greater than mat byte size!");
    if (bytes > 0 && soleContinuousHolder(mat)) {
      // The matrix was taken out of the stream and nothing else holds its pixels: the record keeps them.
      unsigned char* pixels = mat.data;
      std::shared_ptr<const cv::Mat> owner;
      try {
        owner = std::make_shared<const cv::Mat>(mat);
      } catch (const std::bad_alloc&) {
        return Result_OutOfMemory;  // silent: as hosts have always been told
      }
      mat.release();
      record.data = SharedBuffer::adopt(pixels, bytes, std::move(owner));
      return storeOutputs(stream, std::move(record));
    }
    record.data = SharedBuffer::allocate(bytes);
    if (!record.data) return Result_OutOfMemory;  // silent: as hosts have always been told
    if (bytes > 0) copyMatrix(mat, record.data.as<unsigned char>());
    return storeOutputs(stream, std::move(record));
  }

  int getType() const override { return NodeType_CVMatToTensorNode; }

 private:
  std::string m_name;
  Json::Value m_layout;
  int m_elemSize = 4;
};

/// Packs several matrices, one after another, into one batch. In: matrices or matrix lists, in order. Out: a
/// tensor record whose "c", "h" and "w" are the first matrix's.
class CVMatVecToTensorNode final : public Node {
 public:
  bool init(const ConfigMap& config) override {
    return readParams(
        config, "CVMatVecToTensorNode node init param failed!!",
        optional("elemsize", m_elemSize, 4, "CVMatVecToTensorNode node get elem size failed!"),
        optional("batchSize", m_batchSize, 1, "CVMatVecToTensorNode node get batch size failed!"),
        required("name", m_name, "CVMatVecToTensorNode node get model input name failed!"),
        required("layout", m_layout, "CVMatVecToTensorNode node get layout failed!!", isArray));
  }

  int forwrad(DataStream& stream) override {
    MatVec mats;
    for (const std::string& input : inputNames) {
      cv::Mat mat;
      MatVec list;
      if (stream.takeMat(input, mat))
        mats.push_back(std::move(mat));
      else if (stream.take(input, list))
        mats.insert(mats.end(), list.begin(), list.end());
      else
        return Result_Failed;  // silent: as hosts have always been told
    }
    if (mats.empty()) return fail(Result_InvalidInput, "CVMatVecToTensorNode node matVec is empty!");
    for (const cv::Mat& mat : mats)
      if (mat.dims > 2)
        return fail(Result_InvalidInput, "CVMatVecToTensorNode node input mat dims is greater than 2!");
    if (m_elemSize < 1)
      return fail(Result_InvalidInput, "CVMatVecToTensorNode node elem size is less than 1!");
    if (m_batchSize < 1)
      return fail(Result_InvalidInput, "CVMatVecToTensorNode node batch size is less than 1!");

    ZETensor record;
    record.name = m_name;
    record.params.elemSize = m_elemSize;
    const cv::Mat& first = mats.front();
    const LayoutFault fault =
        layoutDims(m_layout, {m_batchSize, first.channels(), first.rows, first.cols}, record.params.dims);
    if (fault != Layout_Ok) return fail(Result_InvalidInput, layoutSite(fault, kMatVecLayoutSites));
    size_t bytes = 0;
    for (const cv::Mat& mat : mats) bytes += matrixBytes(mat);
    if (!fitsData(record.params, bytes))
      return fail(Result_InvalidInput,
                  "CVMatVecToTensorNode node tensor byte size is greater than matVec byte size!");
    record.data = SharedBuffer::allocate(bytes);
    if (!record.data) return Result_OutOfMemory;  // silent: as hosts have always been told
    unsigned char* target = record.data.as<unsigned char>();
    for (const cv::Mat& mat : mats) {
      if (mat.empty()) continue;
      copyMatrix(mat, target);
      target += matrixBytes(mat);
    }
    return storeOutputs(stream, std::move(record));
  }

  int getType() const override { return NodeType_CVMatVecToTensorNode; }

 private:
  std::string m_name;
  Json::Value m_layout;
  int m_elemSize = 4;
  int m_batchSize = 1;
};

/// Packs a list of ints, for example word indices. In: an int list. Out: a tensor record of 4-byte elements.
class Int32VectorToTensorNode final : public Node {
 public:
  bool init(const ConfigMap& config) override {
    return readParams(config, "CVMatToTensor node init param failed!!",
                      required("name", m_name, "CVMatToTensor node get model input name failed!"),
                      required("layout", m_layout, "CVMatToTensor node get layout failed!!", isArray));
  }

  int forwrad(DataStream& stream) override {
    if (inputNames.empty()) return fail(Result_Failed, "VectorToTensor node inputNames size < 1!");
    IntVec ints;
    if (!stream.take(inputNames[0], ints))
      return fail(Result_Failed, "VectorToTensor node pop input data failed!");
    const size_t bytes = ints.size() * sizeof(int32_t);
    ZETensor record;
    record.name = m_name;
    record.params.elemSize = sizeof(int32_t);
    record.data = SharedBuffer::allocate(bytes);
    if (!record.data) return Result_OutOfMemory;  // silent: as hosts have always been told
    if (bytes > 0) std::memcpy(record.data.data(), ints.data(), bytes);

    const LayoutFault fault =
        layoutDims(m_layout, {1, 1, 1, static_cast<int64_t>(ints.size())}, record.params.dims);
    if (fault != Layout_Ok) return fail(Result_InvalidInput, layoutSite(fault, kMatLayoutSites));
    if (!fitsData(record.params, bytes))
      return fail(Result_InvalidInput,
                  "VectorToTensor node tensor byte size is greater than vector byte size!");
    return storeOutputs(stream, std::move(record));
  }

  int getType() const override { return NodeType_Int32VectorToTensorNode; }

 private:
  std::string m_name;
  Json::Value m_layout;
};

const FactoryItem_Node<CVMatToTensorNode> cvMatToTensorNodeFactory(NodeType_CVMatToTensorNode);
const FactoryItem_Node<CVMatVecToTensorNode> cvMatVecToTensorNodeFactory(NodeType_CVMatVecToTensorNode);
const FactoryItem_Node<Int32VectorToTensorNode> int32VectorToTensorNodeFactory(
    NodeType_Int32VectorToTensorNode);

}  // namespace

}  // namespace vindral
