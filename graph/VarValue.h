// The values that move between the caller, the graph and the nodes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

namespace vindral {

/// A heap block shared by every copy of the record that holds it; the block is freed with its last holder (an
/// adopted block: its owner is let go then).
/// Copies share the bytes. Holding and letting go are thread-safe; the bytes themselves are not guarded.
class SharedBuffer {
 public:
  /// A new block of `bytes` uninitialised bytes; an empty buffer when memory runs out. Never throws.
  static SharedBuffer allocate(size_t bytes) noexcept;
  /// A block of `bytes` at `data` that someone else owns: `owner` is held, and so keeps the bytes alive,
  /// until the last holder lets go. Empty when `data` is null.
  static SharedBuffer adopt(void* data, size_t bytes, std::shared_ptr<const void> owner) noexcept;

  SharedBuffer() = default;

  explicit operator bool() const { return m_block != nullptr; }
  void* data() const { return m_block.get(); }
  template <class T>
  T* as() const {
    return static_cast<T*>(m_block.get());
  }
  /// The block's size in bytes; 0 when empty.
  size_t size() const { return m_size; }
  /// Lets go of this holder's share.
  void reset() noexcept {
    m_block.reset();
    m_size = 0;
  }

 private:
  std::shared_ptr<void> m_block;
  size_t m_size = 0;
};

/// The record of one caller input. Its buffers are shared by every copy of the record.
struct InputData {
  int32_t dim0 = 1;  ///< leading dimension; multiplies an image's byte count
  int32_t channel = -1;
  int32_t height = -1;
  int32_t width = -1;
  int32_t length = 1;  ///< element count of a text (UTF-16 units) or of words
  int32_t stride = 0;  ///< bytes per image row; 0 means width × channel
  int32_t imageExtra = 1;
  int32_t textExtra = 0;
  SharedBuffer pData;   ///< image bytes
  SharedBuffer pDataW;  ///< UTF-16 text
  SharedBuffer pDataI;  ///< 32-bit words in the row format of decodeIntRows

  /// The words of pDataI to read: `length`, never more than the buffer holds; 0 without a buffer.
  size_t wordCount() const noexcept {
    return std::min(static_cast<size_t>(std::max(length, 0)), pDataI.size() / sizeof(int32_t));
  }

  /// Lets go of all three buffers.
  void releaseBuffers() noexcept {
    pData.reset();
    pDataW.reset();
    pDataI.reset();
  }
};

/// Element types of a tensor, numbered as the TensorFlow Lite tensor types.
enum TensorType : int32_t {
  TensorType_None = 0,
  TensorType_Float32 = 1,
  TensorType_Int32 = 2,
  TensorType_UInt8 = 3,
  TensorType_Int16 = 7,
  TensorType_Int8 = 9,
  TensorType_Float16 = 10,
  TensorType_Float64 = 11,
};

struct TensorParams {
  int32_t dims[4] = {1, 1, 1, 1};  ///< in the producing node's layout
  int32_t type = TensorType_None;
  int64_t elemSize = 0;  ///< bytes per element
};

/// A named tensor record. Copies share `data`.
struct ZETensor {
  std::string name;
  TensorParams params;
  SharedBuffer data;
};

/// dims[0] × dims[1] × dims[2] × dims[3] × elemSize, or -1 when a factor is negative or the product leaves
/// the 64-bit range.
int64_t tensorByteSize(const TensorParams& params);

/// Whether the record's buffer holds at least `count` float32 values; its type is not looked at. False for a
/// negative count.
bool holdsFloats(const ZETensor& record, int64_t count);

using TensorVec = std::vector<ZETensor>;
using FloatVec = std::vector<float>;
using IntVec = std::vector<int32_t>;
using BoxList = std::vector<std::vector<std::vector<int32_t>>>;  ///< boxes of points of (x, y)
using FloatTwoDimVec = std::vector<std::vector<float>>;
using MatVec = std::vector<cv::Mat>;

/// Lets go of the data of every record; names, dims and the list stay.
void releaseTensorData(TensorVec& tensors) noexcept;

/// The kind tag of a VarValue. 4, 5 and 13 are not used.
enum VarType : int32_t {
  VarType_None = 0,
  VarType_Bool = 1,
  VarType_Int = 2,
  VarType_Float = 3,
  VarType_WString = 6,
  VarType_Mat = 7,
  VarType_InputData = 8,
  VarType_Tensor = 9,
  VarType_TensorVec = 10,
  VarType_FloatVec = 11,
  VarType_IntVec = 12,
  VarType_BoxList = 14,
  VarType_FloatTwoDimVec = 15,
  VarType_MatVec = 16,
};

/// A tagged value. It holds one member of every kind at once; only the one the tag names is meaningful, and a
/// setter leaves the others as they were. Matrices share their pixels through OpenCV's own count, records
/// their buffers through SharedBuffer.
class VarValue {
 public:
  VarValue() = default;
  VarValue(const VarValue&) = default;
  VarValue(VarValue&&) noexcept = default;
  VarValue& operator=(const VarValue&) = default;
  VarValue& operator=(VarValue&&) noexcept = default;
  virtual ~VarValue() = default;

  VarType getType() const { return m_type; }

  /// Copies (or, from an rvalue, moves) the payload out when the tag is T's kind; otherwise false and `out`
  /// stays as it was. T is one of the payload types above (bool, int32_t, float, std::u16string, cv::Mat,
  /// ...).
  template <class T>
  bool get(T& out) const& {
    if (m_type != kindOf<T>()) return false;
    out = slot<T>(*this);
    return true;
  }
  template <class T>
  bool get(T& out) && {
    if (m_type != kindOf<T>()) return false;
    out = std::move(slot<T>(*this));
    return true;
  }
  /// The payload when the tag is T's kind, else null. Valid until the value changes.
  template <class T>
  const T* getIf() const {
    return m_type == kindOf<T>() ? &slot<T>(*this) : nullptr;
  }
  /// Stores the payload and sets the tag.
  template <class T>
  void set(T value) {
    slot<T>(*this) = std::move(value);
    m_type = kindOf<T>();
  }

  bool getBool(bool& out) const { return get(out); }
  bool getInt(int32_t& out) const { return get(out); }
  bool getFloat(float& out) const { return get(out); }
  bool getWString(std::u16string& out) const { return get(out); }
  bool getMat(cv::Mat& out) const { return get(out); }
  bool getInputData(InputData& out) const { return get(out); }
  bool getTensor(ZETensor& out) const { return get(out); }
  bool getTensorVec(TensorVec& out) const { return get(out); }
  bool getFloatVec(FloatVec& out) const { return get(out); }
  bool getIntVec(IntVec& out) const { return get(out); }
  bool getBoxList(BoxList& out) const { return get(out); }
  bool getFloatTwoDimVec(FloatTwoDimVec& out) const { return get(out); }
  bool getMatVec(MatVec& out) const { return get(out); }

  void setBool(bool value) { set(value); }
  void setFloat(float value) { set(value); }
  void setWString(std::u16string value) { set(std::move(value)); }
  void setMat(cv::Mat value) { set(std::move(value)); }
  void setInputData(InputData value) { set(std::move(value)); }
  void setTensor(ZETensor value) { set(std::move(value)); }
  void setTensorVec(TensorVec value) { set(std::move(value)); }
  void setFloatVec(FloatVec value) { set(std::move(value)); }
  void setIntVec(IntVec value) { set(std::move(value)); }
  void setBoxList(BoxList value) { set(std::move(value)); }
  void setFloatTwoDimVec(FloatTwoDimVec value) { set(std::move(value)); }

  /// True when the string, the matrix and the five lists are all empty, whatever the tag. Scalars, the
  /// record, the single tensor and the matrix list are not looked at.
  bool isEmpty() const;

  /// The kind tag that stands for payload type T.
  template <class T>
  static constexpr VarType kindOf() {
    if constexpr (std::is_same_v<T, bool>)
      return VarType_Bool;
    else if constexpr (std::is_same_v<T, int32_t>)
      return VarType_Int;
    else if constexpr (std::is_same_v<T, float>)
      return VarType_Float;
    else if constexpr (std::is_same_v<T, std::u16string>)
      return VarType_WString;
    else if constexpr (std::is_same_v<T, cv::Mat>)
      return VarType_Mat;
    else if constexpr (std::is_same_v<T, InputData>)
      return VarType_InputData;
    else if constexpr (std::is_same_v<T, ZETensor>)
      return VarType_Tensor;
    else if constexpr (std::is_same_v<T, TensorVec>)
      return VarType_TensorVec;
    else if constexpr (std::is_same_v<T, FloatVec>)
      return VarType_FloatVec;
    else if constexpr (std::is_same_v<T, IntVec>)
      return VarType_IntVec;
    else if constexpr (std::is_same_v<T, BoxList>)
      return VarType_BoxList;
    else if constexpr (std::is_same_v<T, FloatTwoDimVec>)
      return VarType_FloatTwoDimVec;
    else if constexpr (std::is_same_v<T, MatVec>)
      return VarType_MatVec;
    else
      static_assert(sizeof(T) == 0, "not a payload type of VarValue");
  }

 private:
  // The member that holds payload type T, const or not as `self` is.
  template <class T, class Self>
  static auto& slot(Self& self) {
    if constexpr (std::is_same_v<T, bool>)
      return self.m_bool;
    else if constexpr (std::is_same_v<T, int32_t>)
      return self.m_int;
    else if constexpr (std::is_same_v<T, float>)
      return self.m_float;
    else if constexpr (std::is_same_v<T, std::u16string>)
      return self.m_wstring;
    else if constexpr (std::is_same_v<T, cv::Mat>)
      return self.m_mat;
    else if constexpr (std::is_same_v<T, InputData>)
      return self.m_inputData;
    else if constexpr (std::is_same_v<T, ZETensor>)
      return self.m_tensor;
    else if constexpr (std::is_same_v<T, TensorVec>)
      return self.m_tensorVec;
    else if constexpr (std::is_same_v<T, FloatVec>)
      return self.m_floatVec;
    else if constexpr (std::is_same_v<T, IntVec>)
      return self.m_intVec;
    else if constexpr (std::is_same_v<T, BoxList>)
      return self.m_boxList;
    else if constexpr (std::is_same_v<T, FloatTwoDimVec>)
      return self.m_floatTwoDimVec;
    else
      return self.m_matVec;
  }

  VarType m_type = VarType_None;
  bool m_bool = false;
  int32_t m_int = 0;
  float m_float = 0.0f;
  InputData m_inputData;
  std::u16string m_wstring;
  cv::Mat m_mat;
  ZETensor m_tensor;
  TensorVec m_tensorVec;
  FloatVec m_floatVec;
  IntVec m_intVec;
  BoxList m_boxList;
  FloatTwoDimVec m_floatTwoDimVec;
  MatVec m_matVec;
};

/// Decodes the word-row format: the row count, then per row its length and its values. Any count that is
/// negative or runs past `count` words gives the empty list; words after the last row are ignored.
std::vector<std::vector<int32_t>> decodeIntRows(const int32_t* words, size_t count);

}  // namespace vindral
