// Files written from the start.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vindral::platform {

/// A file created for writing and kept from other openers while open: openers that honour the sharing rule
/// (File::openReadDenyWrite, another OutputFile) fail until it is closed. Owns its handle and closes it on
/// destruction; movable, not copyable. Not thread-safe: one user at a time.
class OutputFile {
 public:
  /// Creates the file at `path`, or empties an existing one, with ordinary permissions. Fails, leaving an
  /// existing file untouched, when someone else holds it; an unopened OutputFile (false) on every failure.
  static OutputFile createAlways(std::u16string_view path);

  OutputFile() = default;
  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&& other) noexcept;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  explicit operator bool() const { return m_handle >= 0; }
  /// Writes all `bytes` bytes at the write position; false when any of them could not be written (part of
  /// them may then be in the file).
  bool write(const void* buffer, size_t bytes);
  /// Moves the write position to `offset` from the start.
  bool seek(uint64_t offset);
  /// Cuts the file (or extends it with zeros) to `size` bytes; the write position stays where it was.
  bool truncate(uint64_t size);
  /// Closes the file; false when the system reports that written data may be lost. Unopened afterwards.
  bool close();

 private:
  explicit OutputFile(intptr_t handle) : m_handle(handle) {}
  intptr_t m_handle = -1;
};

}  // namespace vindral::platform
