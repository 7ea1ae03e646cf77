// Files, and the handle that every open file keeps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

namespace vindral::platform {

/// An open handle of the system: a file descriptor on Linux, a kernel handle on Windows; -1 for none. Owns it
/// and closes it on destruction; movable, not copyable. The file operations act on the handle's position and
/// retry what a signal interrupts or a short transfer leaves; they are not synchronised.
class FileHandle {
 public:
  FileHandle() = default;
  explicit FileHandle(intptr_t value) : m_value(value) {}
  FileHandle(FileHandle&& other) noexcept : m_value(other.m_value) { other.m_value = -1; }
  FileHandle& operator=(FileHandle&& other) noexcept {
    if (this != &other) {
      close();
      m_value = other.m_value;
      other.m_value = -1;
    }
    return *this;
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle() { close(); }

  explicit operator bool() const { return m_value >= 0; }
  intptr_t get() const { return m_value; }
  /// Closes the handle; false when the system reports that written data may be lost. None afterwards.
  bool close();

  /// Writes all `bytes` bytes at the position; false on an error (part of them may then be written).
  bool writeAll(const void* buffer, size_t bytes) const;
  /// Reads up to `bytes` bytes at the position: the count read (0 at the end), nothing on an error.
  std::optional<size_t> readSome(void* buffer, size_t bytes) const;
  /// Reads exactly `bytes` bytes; false on an error or an early end of the file.
  bool readExactly(void* buffer, size_t bytes) const {
    auto* at = static_cast<unsigned char*>(buffer);
    while (bytes > 0) {
      const auto got = readSome(at, bytes);
      if (!got || *got == 0) return false;
      at += *got;
      bytes -= *got;
    }
    return true;
  }
  /// Moves the position to `offset` bytes from the start.
  bool seek(uint64_t offset) const;
  bool seekToEnd() const;
  /// The file's length, nothing on an error.
  std::optional<uint64_t> size() const;
  /// Cuts the file, or extends it with zeros, to `bytes` bytes; the position stays where it was.
  bool resize(uint64_t bytes) const;

 private:
  intptr_t m_value = -1;
};

/// What the system records about an open file. Times are seconds since 1970-01-01 00:00 UTC.
struct FileInfo {
  uint64_t size = 0;
  int64_t lastWrite = 0;
  int64_t lastAccess = 0;
  int64_t creation = 0;  ///< the birth time where the file system keeps one, else the last status change
  bool readOnly = false;
  bool directory = false;
  /// Windows: the file's attribute word (read-only 0x01, hidden 0x02, system 0x04, folder 0x10, archive
  /// 0x20 and the rest). Linux has none: 0, and `readOnly` and `directory` say all there is.
  uint32_t attributes = 0;
};

/// A file opened for binary reading. Owns its handle and closes it on destruction; movable, not copyable.
/// Not thread-safe: one user at a time.
class File {
 public:
  /// Opens an existing file for reading, letting others read, write and (Linux) delete or rename it
  /// meanwhile; an unopened File (false) when that fails. On Windows an opener that shares nothing (an
  /// OutputFile, an exclusive SharedFile) shuts this one out; on Linux nothing does.
  static File openRead(std::u16string_view path);
  /// Opens an existing file for reading while letting others only read it: fails, without waiting, while a
  /// writer holds it (an OutputFile of this process or another one), and keeps new writers out while open.
  /// Shared SharedFile handles differ: on Windows they are writers like any other, so each refuses the
  /// other; on Linux they neither refuse this open nor are kept out by it.
  static File openReadDenyWrite(std::u16string_view path);

  File() = default;

  explicit operator bool() const { return static_cast<bool>(m_handle); }
  /// The file's size in bytes, or -1 when it cannot be determined.
  int64_t size() const {
    const auto bytes = m_handle.size();
    return bytes ? static_cast<int64_t>(*bytes) : -1;
  }
  /// Moves the read position to `offset` from the start.
  bool seek(int64_t offset) { return offset >= 0 && m_handle.seek(static_cast<uint64_t>(offset)); }
  /// Reads exactly `bytes` bytes at the read position; false on an error or an early end of file.
  bool read(void* buffer, size_t bytes) { return m_handle.readExactly(buffer, bytes); }
  /// Reads up to `bytes` bytes at the read position: the count read, 0 at the end of the file, -1 on an
  /// error.
  int64_t readSome(void* buffer, size_t bytes) {
    const auto got = m_handle.readSome(buffer, bytes);
    return got ? static_cast<int64_t>(*got) : -1;
  }
  /// The file's size, times and attributes; false when they cannot be read.
  bool info(FileInfo& out) const;

 private:
  explicit File(FileHandle handle) : m_handle(std::move(handle)) {}
  FileHandle m_handle;
};

}  // namespace vindral::platform
