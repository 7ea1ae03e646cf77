// Files written from the start.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/file.h"

namespace vindral::platform {

/// A file created for writing and kept from other openers while open: openers that honour the sharing rule
/// (File::openReadDenyWrite, another OutputFile, a SharedFile) fail until it is closed. On Windows it shares
/// nothing, so that plain readers (File::openRead) fail too; on Linux they do not. Owns its handle and closes
/// it on destruction; movable, not copyable. Not thread-safe: one user at a time.
class OutputFile {
 public:
  /// Creates the file at `path`, or empties an existing one, with ordinary permissions. Fails, leaving an
  /// existing file untouched, when someone else holds it (on Windows any opener, a plain reader too); an
  /// unopened OutputFile (false) on every failure.
  static OutputFile createAlways(std::u16string_view path);

  OutputFile() = default;

  explicit operator bool() const { return static_cast<bool>(m_handle); }
  /// Writes all `bytes` bytes at the write position; false when any of them could not be written (part of
  /// them may then be in the file).
  bool write(const void* buffer, size_t bytes) { return m_handle && m_handle.writeAll(buffer, bytes); }
  /// Moves the write position to `offset` from the start.
  bool seek(uint64_t offset) { return m_handle && m_handle.seek(offset); }
  /// Cuts the file (or extends it with zeros) to `size` bytes; the write position stays where it was.
  bool truncate(uint64_t size) { return m_handle && m_handle.resize(size); }
  /// Closes the file; false when the system reports that written data may be lost. Unopened afterwards.
  bool close() { return m_handle.close(); }

 private:
  explicit OutputFile(FileHandle handle) : m_handle(std::move(handle)) {}
  FileHandle m_handle;
};

}  // namespace vindral::platform
