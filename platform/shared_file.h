// Files that several threads and processes open at once, with Windows-like sharing modes, and views of them
// mapped into memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/file.h"
#include "platform/memory.h"

namespace vindral::platform {

/// What other openers of the same file may do while a handle is open. Exclusive excludes every other
/// SharedFile of any thread or process; the shared modes exclude only Exclusive openers. The exclusion ends
/// with the handle or with its process.
///
/// Windows: these are the system's sharing modes. Exclusive shares nothing, so that every other opener fails
/// while it is open, a plain File::openRead and File::openReadDenyWrite too; Shared lets others read and
/// write, but it and File::openReadDenyWrite refuse each other; nobody may delete or rename the file
/// meanwhile.
/// Linux: whole-file advisory locks, Exclusive a write lock and Shared a read lock. Only openers that lock
/// are refused (SharedFile, OutputFile, File::openReadDenyWrite, which a Shared handle neither refuses nor
/// is refused by); a plain File::openRead never is, and deleting or renaming stays possible.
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

  explicit operator bool() const { return static_cast<bool>(m_handle); }
  void close() { m_handle.close(); }

  /// Reads up to `bytes` bytes at the position; the count read (0 at the end), nothing on an error.
  std::optional<size_t> read(void* buffer, size_t bytes) { return m_handle.readSome(buffer, bytes); }
  /// Writes all `bytes` at the start of the file, or at its end; false on an error or a short write.
  bool write(const void* buffer, size_t bytes, bool atEnd) {
    return (atEnd ? m_handle.seekToEnd() : m_handle.seek(0)) && m_handle.writeAll(buffer, bytes);
  }
  /// Moves the position to the start.
  bool rewind() { return m_handle.seek(0); }
  /// Sets the file's length to `bytes` (cutting or zero-extending it). Windows refuses to cut a file while a
  /// view of it is mapped (unmap it first); Linux does not.
  bool resize(uint64_t bytes) { return m_handle.resize(bytes); }
  /// Gives the file at least `bytes` bytes of storage up front, making it that long when it is shorter, so
  /// that writing through a view cannot run out of disk later; false when the disk cannot hold them. Where
  /// the file system cannot reserve (Linux: some can't), the file is only made that long.
  bool reserve(uint64_t bytes);
  /// The file's length, nothing on an error.
  std::optional<uint64_t> size() const { return m_handle.size(); }

  /// Maps the first `bytes` bytes for reading and writing; a file shorter than that grows to `bytes`.
  /// `preferred` is a hint only: when it cannot be had the view lies elsewhere. An empty view on failure.
  /// The view must not outlive the file; copy into it with copyToView (platform/memory.h).
  MappedMemory map(size_t bytes, void* preferred = nullptr);

 private:
  explicit SharedFile(FileHandle handle) : m_handle(std::move(handle)) {}
  FileHandle m_handle;
};

/// A small block of memory that other processes of the same user find by its name. The creating object owns
/// the name while it lives and removes it on destruction; a name whose owner has ended is free again. Names
/// are plain words (letters, digits, '_'). Movable, not copyable; creation is thread-safe.
///
/// Windows: a mapping backed by the paging file, named "Local\" and the name in the session's namespace; it
/// lasts while any process has it open, so that an ended owner's name is free at once.
/// Linux: a shared memory object that only its user may open; a killed owner leaves it behind, and the next
/// creator takes it over, zeroed.
class NamedMemory {
 public:
  /// Whether a live owner holds `name` now.
  static bool isTaken(std::string_view name);
  /// Creates `name` with `bytes` zeroed bytes, or takes it over from an owner that has ended; an empty
  /// object when a live owner holds it or the system refuses.
  static NamedMemory create(std::string_view name, size_t bytes);

  NamedMemory() = default;
  NamedMemory(NamedMemory&& other) noexcept = default;
  NamedMemory& operator=(NamedMemory&& other) noexcept {
    if (this != &other) {
      close();
      m_view = std::move(other.m_view);
      m_handle = std::move(other.m_handle);
      m_name = std::move(other.m_name);
    }
    return *this;
  }
  NamedMemory(const NamedMemory&) = delete;
  NamedMemory& operator=(const NamedMemory&) = delete;
  ~NamedMemory() { close(); }

  explicit operator bool() const { return static_cast<bool>(m_view); }
  unsigned char* data() const { return m_view.data(); }
  void close();

 private:
  MappedMemory m_view;
  FileHandle m_handle;
  std::string m_name;  ///< the system's name, removed on close
};

/// A lock that the processes of one user share by name, held by at most one owner at a time; it ends with its
/// owner or its owner's process. The owner is the object, not a thread: a second tryAcquire of a held name
/// fails on every thread, and any thread may release. Names are plain words. Movable, not copyable.
///
/// Windows: the named mutex of that name in the session's namespace, which other programs may share; a
/// thread of the lock's own holds it, since a mutex belongs to a thread. A mutex whose holder ended without
/// releasing it (abandoned) is taken over like a free one.
/// Linux: an advisory lock on a file of the name in the user's own state folder.
class NamedLock {
 public:
  /// Takes the lock when nobody holds it; an empty object (false) otherwise. Never waits for the lock.
  static NamedLock tryAcquire(std::string_view name);

  NamedLock();
  NamedLock(NamedLock&& other) noexcept;
  NamedLock& operator=(NamedLock&& other) noexcept;
  NamedLock(const NamedLock&) = delete;
  NamedLock& operator=(const NamedLock&) = delete;
  ~NamedLock();

  explicit operator bool() const { return m_held != nullptr; }
  void release();

 private:
  struct Held;  ///< the system's part, one per platform
  std::unique_ptr<Held> m_held;
};

}  // namespace vindral::platform
