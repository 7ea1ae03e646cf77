#include "log/LogHeader.h"

#include <cstdio>
#include <cstring>

namespace vindral {

QelLogHeaderBlock::QelLogHeaderBlock(const void* poolAddress, uint64_t poolSize) {
  std::memcpy(m_bytes.data() + kMagicOffset, "QL20", 4);
  put64(kSizeOffset, kSize);
  put64(kPoolAddressOffset, reinterpret_cast<uintptr_t>(poolAddress));
  put64(kPoolSizeOffset, poolSize);
  m_bytes[kLineEndOffset] = 0x0D;
  m_bytes[kLineEndOffset + 1] = 0x0A;
}

void QelLogHeaderBlock::put64(size_t offset, uint64_t value) {
  for (size_t i = 0; i < 8; ++i) m_bytes[offset + i] = static_cast<unsigned char>(value >> (8 * i));
}

void QelLogHeaderBlock::setRegion(const void* address, uint64_t size) {
  const std::lock_guard lock(m_mutex);
  put64(kRegionAddressOffset, reinterpret_cast<uintptr_t>(address));
  put64(kRegionSizeOffset, size);
}

void QelLogHeaderBlock::setPath(std::u16string_view path) {
  const std::lock_guard lock(m_mutex);
  unsigned char* field = m_bytes.data() + kPathOffset;
  std::memset(field, 0, kPathUnits * 2);
  const size_t units = path.size() < kPathUnits ? path.size() : kPathUnits;
  for (size_t i = 0; i < units; ++i) {
    field[2 * i] = static_cast<unsigned char>(path[i] & 0xFF);
    field[2 * i + 1] = static_cast<unsigned char>(path[i] >> 8);
  }
}

std::u16string QelLogHeaderBlock::path() const {
  const std::lock_guard lock(m_mutex);
  const unsigned char* field = m_bytes.data() + kPathOffset;
  std::u16string path;
  for (size_t i = 0; i < kPathUnits; ++i) {
    const auto unit = static_cast<char16_t>(field[2 * i] | (field[2 * i + 1] << 8));
    if (unit == 0) break;
    path += unit;
  }
  return path;
}

std::string headerMappingName(uint32_t processId, int suffix) {
  char name[40];
  if (suffix >= 0)
    std::snprintf(name, sizeof name, "qellog_%u_%d", processId, suffix);
  else
    std::snprintf(name, sizeof name, "qellog_%u", processId);
  return name;
}

platform::NamedMemory publishHeaderAddress(const QelLogHeaderBlock& header, uint32_t processId) {
  constexpr int kLastSuffix = 7;
  std::string name = headerMappingName(processId, -1);
  for (int suffix = 0; suffix <= kLastSuffix && platform::NamedMemory::isTaken(name); ++suffix)
    name = headerMappingName(processId, suffix);
  platform::NamedMemory memory = platform::NamedMemory::create(name, 8);
  if (!memory) return memory;
  const auto address = reinterpret_cast<uintptr_t>(header.bytes());
  for (int i = 0; i < 8; ++i)
    memory.data()[i] = static_cast<unsigned char>(static_cast<uint64_t>(address) >> (8 * i));
  return memory;
}

}  // namespace vindral
