// Memory straight from the system, outside the heap: committed pages of the process's own, and the views of
// files and named memory (platform/shared_file.h).
#pragma once

#include <cstddef>
#include <utility>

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
  MappedMemory(MappedMemory&& other) noexcept
      : m_data(std::exchange(other.m_data, nullptr)),
        m_size(std::exchange(other.m_size, 0)),
        m_origin(other.m_origin) {}
  MappedMemory& operator=(MappedMemory&& other) noexcept {
    if (this != &other) {
      unmap();
      m_data = std::exchange(other.m_data, nullptr);
      m_size = std::exchange(other.m_size, 0);
      m_origin = other.m_origin;
    }
    return *this;
  }
  MappedMemory(const MappedMemory&) = delete;
  MappedMemory& operator=(const MappedMemory&) = delete;
  ~MappedMemory() { unmap(); }

  explicit operator bool() const { return m_data != nullptr; }
  unsigned char* data() const { return m_data; }
  /// The size asked for, not the rounded one.
  size_t size() const { return m_size; }
  void unmap();

 private:
  friend class SharedFile;
  friend class NamedMemory;
  /// How the pages go back: Windows frees allocated pages and unmaps views with different calls.
  enum class Origin { Allocated, View };
  MappedMemory(unsigned char* data, size_t size, Origin origin)
      : m_data(data), m_size(size), m_origin(origin) {}
  unsigned char* m_data = nullptr;
  size_t m_size = 0;
  Origin m_origin = Origin::Allocated;
};

/// Copies `bytes` bytes into a view of a file (SharedFile::map). True when they are there.
///
/// Windows: when the system cannot bring a page of the view in (a disk or network fault behind the file, a
/// full disk), the copy stops there and answers false instead of ending the process with the fault; the
/// bytes before that page may be copied. An access violation inside the destination is answered the same way
/// (Wine reports a failing page as one), so a view that is no longer mapped loses the copy without a fault.
/// Linux: a plain copy, always true; such a fault would end the process, which is why the views lie on
/// storage reserved beforehand (SharedFile::reserve). Thread-safe for distinct memory.
bool copyToView(unsigned char* to, const void* from, size_t bytes);

}  // namespace vindral::platform
