// Files that several threads and processes open at once, with Windows-like sharing modes, and views of them
// mapped into memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/memory.h"

namespace vindral::platform {

/// What other openers of the same file may do while a handle is open. Exclusive excludes every other
/// SharedFile of any thread or process; the shared modes exclude only Exclusive openers. The exclusion ends
/// with the handle or with its process.
enum class FileSharing { Exclusive, Shared };

enum class FileCreation {
  OpenOrCreate,  ///< open the file, creating it when missing
  CreateNew,     ///< create the file; fail when it exists
  OpenExisting,  ///< open the file; fail when it is missing
};

/// Why a SharedFile did not open, in the same words on every platform.
enum class OpenFailure {
  None,     ///< it opened
  Exists,   ///< CreateNew met a file of that name
  Busy,     ///< another opener's sharing refuses this one for now
  Missing,  ///< the file (OpenExisting) or its folder does not exist
  Other,    ///< anything else: no access, not a file, no room, a bad name
};

/// One open read-write handle on a file. Owns the handle; movable, not copyable; not inherited by child
/// processes. Not thread-safe: one user at a time.
class SharedFile {
 public:
  /// Opens `path` for reading and writing. An unopened SharedFile (false) when the file cannot be opened or
  /// created, or when the sharing of another opener refuses this one (never waits); `failure` says which.
  static SharedFile open(std::u16string_view path, FileSharing sharing, FileCreation creation,
                         OpenFailure* failure = nullptr);

  SharedFile() = default;
  SharedFile(SharedFile&& other) noexcept;
  SharedFile& operator=(SharedFile&& other) noexcept;
  SharedFile(const SharedFile&) = delete;
  SharedFile& operator=(const SharedFile&) = delete;
  ~SharedFile();

  explicit operator bool() const { return m_handle >= 0; }
  void close();

  /// Reads up to `bytes` bytes at the position; the count read (0 at the end), nothing on an error.
  std::optional<size_t> read(void* buffer, size_t bytes);
  /// Writes all `bytes` at the start of the file, or at its end; false on an error or a short write.
  bool write(const void* buffer, size_t bytes, bool atEnd);
  /// Moves the position to the start.
  bool rewind();
  /// Sets the file's length to `bytes` (cutting or zero-extending it).
  bool resize(uint64_t bytes);
  /// Gives the file `bytes` bytes of storage up front, so that writing through a view cannot run out of disk
  /// later; false when the disk cannot hold them.
  bool reserve(uint64_t bytes);
  /// The file's length, nothing on an error.
  std::optional<uint64_t> size() const;

  /// Maps the first `bytes` bytes for reading and writing. `preferred` is a hint only: when it cannot be had
  /// the view lies elsewhere. An empty view on failure. The view outlives neither the file nor its mapping.
  MappedMemory map(size_t bytes, void* preferred = nullptr);

 private:
  explicit SharedFile(intptr_t handle) : m_handle(handle) {}
  intptr_t m_handle = -1;
};

/// A small block of memory that other processes of the same user find by its name. The creating object owns
/// the name while it lives and removes it on destruction; a name whose owner has ended is free again. Names
/// are plain words (letters, digits, '_'). Movable, not copyable; creation is thread-safe.
class NamedMemory {
 public:
  /// Whether a live owner holds `name` now.
  static bool isTaken(std::string_view name);
  /// Creates `name` with `bytes` zeroed bytes, or takes it over from an owner that has ended; an empty
  /// object when a live owner holds it or the system refuses.
  static NamedMemory create(std::string_view name, size_t bytes);

  NamedMemory() = default;
  NamedMemory(NamedMemory&& other) noexcept;
  NamedMemory& operator=(NamedMemory&& other) noexcept;
  NamedMemory(const NamedMemory&) = delete;
  NamedMemory& operator=(const NamedMemory&) = delete;
  ~NamedMemory();

  explicit operator bool() const { return static_cast<bool>(m_view); }
  unsigned char* data() const { return m_view.data(); }
  void close();

 private:
  MappedMemory m_view;
  intptr_t m_handle = -1;
  std::string m_name;  ///< the system's name, removed on close
};

/// A lock that the processes of one user share by name, held by at most one owner at a time; it ends with its
/// owner or its owner's process. Names are plain words. Movable, not copyable.
class NamedLock {
 public:
  /// Takes the lock when nobody holds it; an empty object (false) otherwise. Never waits.
  static NamedLock tryAcquire(std::string_view name);

  NamedLock() = default;
  NamedLock(NamedLock&& other) noexcept;
  NamedLock& operator=(NamedLock&& other) noexcept;
  NamedLock(const NamedLock&) = delete;
  NamedLock& operator=(const NamedLock&) = delete;
  ~NamedLock();

  explicit operator bool() const { return m_handle >= 0; }
  void release();

 private:
  intptr_t m_handle = -1;
};

}  // namespace vindral::platform
