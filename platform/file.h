// Files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vindral::platform {

/// What the system records about an open file. Times are seconds since 1970-01-01 00:00 UTC.
struct FileInfo {
  uint64_t size = 0;
  int64_t lastWrite = 0;
  int64_t lastAccess = 0;
  int64_t creation = 0;  ///< the birth time where the file system keeps one, else the last status change
  bool readOnly = false;
  bool directory = false;
};

/// A file opened for binary reading. Owns its handle and closes it on destruction; movable, not copyable.
/// Not thread-safe: one user at a time.
class File {
 public:
  /// Opens an existing file for reading; an unopened File (false) when that fails.
  static File openRead(std::u16string_view path);
  /// Opens an existing file for reading while letting others only read it: fails, without waiting, while a
  /// writer holds it (an OutputFile of this process or another one), and keeps new writers out while open.
  static File openReadDenyWrite(std::u16string_view path);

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
  /// Reads up to `bytes` bytes at the read position: the count read, 0 at the end of the file, -1 on an
  /// error.
  int64_t readSome(void* buffer, size_t bytes);
  /// The file's size, times and attributes; false when they cannot be read.
  bool info(FileInfo& out) const;

 private:
  explicit File(intptr_t handle) : m_handle(handle) {}
  void close();
  intptr_t m_handle = -1;
};

}  // namespace vindral::platform
