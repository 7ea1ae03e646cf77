#include "platform/memory.h"

#include <sys/mman.h>

#include <cstring>

namespace vindral::platform {

void wipe(void* at, size_t bytes) {
  ::explicit_bzero(at, bytes);
}

MappedMemory MappedMemory::allocate(size_t bytes) {
  if (bytes == 0) return {};
  void* data = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (data == MAP_FAILED) return {};
  return MappedMemory(static_cast<unsigned char*>(data), bytes, Origin::Allocated);
}

void MappedMemory::unmap() {
  // Allocated pages and views go back alike here.
  if (m_data) ::munmap(m_data, m_size);
  m_data = nullptr;
  m_size = 0;
}

bool copyToView(unsigned char* to, const void* from, size_t bytes) {
  std::memcpy(to, from, bytes);
  return true;
}

}  // namespace vindral::platform
