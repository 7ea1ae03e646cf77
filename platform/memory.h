// Memory straight from the system, outside the heap: committed pages of the process's own, and the views of
// files and named memory (platform/shared_file.h).
#pragma once

#include <cstddef>

namespace vindral::platform {

/// Overwrites `bytes` bytes at `at` with zeros in a way that the compiler may not leave out, for secrets
/// that are about to go out of scope. Thread-safe for distinct memory.
void wipe(void* at, size_t bytes);

/// Read-write pages mapped into the process. Owns the mapping and unmaps it on destruction; movable, not
/// copyable. Not synchronised: the owner decides who writes where.
class MappedMemory {
 public:
  /// `bytes` zero-filled private pages (rounded up to whole pages by the system); an empty object (false)
  /// when the system refuses or `bytes` is 0.
  static MappedMemory allocate(size_t bytes);

  MappedMemory() = default;
  MappedMemory(MappedMemory&& other) noexcept;
  MappedMemory& operator=(MappedMemory&& other) noexcept;
  MappedMemory(const MappedMemory&) = delete;
  MappedMemory& operator=(const MappedMemory&) = delete;
  ~MappedMemory();

  explicit operator bool() const { return m_data != nullptr; }
  unsigned char* data() const { return m_data; }
  /// The size asked for, not the rounded one.
  size_t size() const { return m_size; }
  void unmap();

 private:
  friend class SharedFile;
  friend class NamedMemory;
  MappedMemory(unsigned char* data, size_t size) : m_data(data), m_size(size) {}
  unsigned char* m_data = nullptr;
  size_t m_size = 0;
};

}  // namespace vindral::platform
