#include "platform/memory.h"

#include <sys/mman.h>

#include <cstring>
#include <utility>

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

MappedMemory::MappedMemory(MappedMemory&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)),
      m_size(std::exchange(other.m_size, 0)),
      m_origin(other.m_origin) {}

MappedMemory& MappedMemory::operator=(MappedMemory&& other) noexcept {
  if (this != &other) {
    unmap();
    m_data = std::exchange(other.m_data, nullptr);
    m_size = std::exchange(other.m_size, 0);
    m_origin = other.m_origin;
  }
  return *this;
}

MappedMemory::~MappedMemory() {
  unmap();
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
