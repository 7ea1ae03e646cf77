// Files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vindral::platform {

/// A file opened for binary reading. Owns its handle and closes it on destruction; movable, not copyable.
/// Not thread-safe: one user at a time.
class File {
 public:
  /// Opens an existing file for reading; an unopened File (false) when that fails.
  static File openRead(std::u16string_view path);

  File() = default;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  explicit operator bool() const { return m_handle >= 0; }
  /// The file's size in bytes, or -1 when it cannot be determined.
  int64_t size() const;
  /// Moves the read position to `offset` from the start.
  bool seek(int64_t offset);
  /// Reads exactly `bytes` bytes at the read position; false on an error or an early end of file.
  bool read(void* buffer, size_t bytes);

 private:
  explicit File(intptr_t handle) : m_handle(handle) {}
  void close();
  intptr_t m_handle = -1;
};

}  // namespace vindral::platform
