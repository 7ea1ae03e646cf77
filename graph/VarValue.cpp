#include "graph/VarValue.h"

#include <cstdlib>
#include <limits>
#include <new>

namespace vindral {

SharedBuffer SharedBuffer::allocate(size_t bytes) noexcept {
  // A zero-byte block is still a block: an empty word input has one.
  void* block = std::malloc(bytes ? bytes : 1);
  if (!block) return {};
  SharedBuffer buffer;
  try {
    // On failure the shared pointer frees the block itself before it throws.
    buffer.m_block = std::shared_ptr<void>(block, &std::free);
  } catch (const std::bad_alloc&) {
    return {};
  }
  buffer.m_size = bytes;
  return buffer;
}

SharedBuffer SharedBuffer::adopt(void* data, size_t bytes, std::shared_ptr<const void> owner) noexcept {
  if (!data) return {};
  SharedBuffer buffer;
  // The aliasing form shares the owner's count and allocates nothing.
  buffer.m_block = std::shared_ptr<void>(std::const_pointer_cast<void>(std::move(owner)), data);
  buffer.m_size = bytes;
  return buffer;
}

int64_t tensorByteSize(const TensorParams& params) {
  int64_t bytes = params.elemSize;
  if (bytes < 0) return -1;
  for (const int32_t dim : params.dims) {
    if (dim < 0) return -1;
    if (dim != 0 && bytes > std::numeric_limits<int64_t>::max() / dim) return -1;
    bytes *= dim;
  }
  return bytes;
}

bool holdsFloats(const ZETensor& record, int64_t count) {
  return count >= 0 && static_cast<uint64_t>(count) <= record.data.size() / sizeof(float);
}

void releaseTensorData(TensorVec& tensors) noexcept {
  for (ZETensor& tensor : tensors) tensor.data.reset();
}

bool VarValue::isEmpty() const {
  return m_wstring.empty() && m_mat.empty() && m_tensorVec.empty() && m_floatVec.empty() &&
         m_intVec.empty() && m_boxList.empty() && m_floatTwoDimVec.empty();
}

std::vector<std::vector<int32_t>> decodeIntRows(const int32_t* words, size_t count) {
  if (!words || count == 0) return {};
  const int32_t rowCount = words[0];
  size_t left = count - 1;
  // Every row needs at least its length word, so a larger count cannot be met.
  if (rowCount < 0 || static_cast<size_t>(rowCount) > left) return {};
  std::vector<std::vector<int32_t>> rows;
  rows.reserve(static_cast<size_t>(rowCount));
  const int32_t* at = words + 1;
  for (int32_t r = 0; r < rowCount; ++r) {
    if (left == 0) return {};
    const int32_t n = *at++;
    --left;
    if (n < 0 || static_cast<size_t>(n) > left) return {};
    rows.emplace_back(at, at + n);
    at += n;
    left -= static_cast<size_t>(n);
  }
  return rows;
}

}  // namespace vindral
