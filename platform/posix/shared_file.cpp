#include "platform/shared_file.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/posix/system_path.h"

namespace vindral::platform {

namespace {

int fd(intptr_t handle) {
  return static_cast<int>(handle);
}

// Sharing modes are whole-file advisory locks on the open file description: they exclude other descriptions
// of the same process as well as other processes, and end with the descriptor. Classic record locks belong to
// the process and would neither.
bool lockFor(int descriptor, FileSharing sharing) {
  const int operation = (sharing == FileSharing::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
  for (;;) {
    if (::flock(descriptor, operation) == 0) return true;
    if (errno != EINTR) return false;
  }
}

}  // namespace

SharedFile SharedFile::open(std::u16string_view path, FileSharing sharing, FileCreation creation,
                            OpenFailure* failure) {
  OpenFailure ignored;
  OpenFailure& why = failure ? *failure : ignored;
  why = OpenFailure::Other;
  const auto name = posix::systemPath(path);
  if (!name) return {};
  int flags = O_RDWR | O_CLOEXEC;
  if (creation != FileCreation::OpenExisting) flags |= O_CREAT;
  if (creation == FileCreation::CreateNew) flags |= O_EXCL;
  const int descriptor = ::open(name->c_str(), flags, 0644);
  if (descriptor < 0) {
    if (errno == EEXIST) why = OpenFailure::Exists;
    if (errno == ENOENT || errno == ENOTDIR) why = OpenFailure::Missing;
    return {};
  }
  struct stat info {};
  if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(descriptor);
    return {};
  }
  if (!lockFor(descriptor, sharing)) {
    if (errno == EWOULDBLOCK) why = OpenFailure::Busy;
    ::close(descriptor);
    return {};
  }
  why = OpenFailure::None;
  return SharedFile(descriptor);
}

SharedFile::SharedFile(SharedFile&& other) noexcept : m_handle(std::exchange(other.m_handle, -1)) {}

SharedFile& SharedFile::operator=(SharedFile&& other) noexcept {
  if (this != &other) {
    close();
    m_handle = std::exchange(other.m_handle, -1);
  }
  return *this;
}

SharedFile::~SharedFile() {
  close();
}

void SharedFile::close() {
  if (m_handle >= 0) ::close(fd(m_handle));
  m_handle = -1;
}

std::optional<size_t> SharedFile::read(void* buffer, size_t bytes) {
  for (;;) {
    const ssize_t got = ::read(fd(m_handle), buffer, bytes);
    if (got >= 0) return static_cast<size_t>(got);
    if (errno != EINTR) return std::nullopt;
  }
}

bool SharedFile::write(const void* buffer, size_t bytes, bool atEnd) {
  if (::lseek(fd(m_handle), 0, atEnd ? SEEK_END : SEEK_SET) < 0) return false;
  const auto* at = static_cast<const unsigned char*>(buffer);
  while (bytes > 0) {
    const ssize_t put = ::write(fd(m_handle), at, bytes);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    at += put;
    bytes -= static_cast<size_t>(put);
  }
  return true;
}

bool SharedFile::rewind() {
  return ::lseek(fd(m_handle), 0, SEEK_SET) == 0;
}

bool SharedFile::resize(uint64_t bytes) {
  return ::ftruncate(fd(m_handle), static_cast<off_t>(bytes)) == 0;
}

bool SharedFile::reserve(uint64_t bytes) {
  // Not every file system can reserve; there the file is at least made that long.
  const int result = ::posix_fallocate(fd(m_handle), 0, static_cast<off_t>(bytes));
  if (result == 0) return true;
  if (result != EOPNOTSUPP && result != EINVAL) return false;
  return resize(bytes);
}

std::optional<uint64_t> SharedFile::size() const {
  struct stat info {};
  if (m_handle < 0 || ::fstat(fd(m_handle), &info) != 0) return std::nullopt;
  return static_cast<uint64_t>(info.st_size);
}

MappedMemory SharedFile::map(size_t bytes, void* preferred) {
  if (m_handle < 0 || bytes == 0) return {};
  // The preferred address is a hint: the system places the view elsewhere rather than over other mappings.
  void* data = ::mmap(preferred, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd(m_handle), 0);
  if (data == MAP_FAILED) return {};
  return MappedMemory(static_cast<unsigned char*>(data), bytes);
}

namespace {

std::string sharedMemoryName(std::string_view name) {
  std::string full = "/";
  full += name;
  return full;
}

// The owner holds an exclusive lock on its object for as long as it lives, so an object that can be locked
// belongs to a process that has ended (a killed process leaves its name behind).
int openLocked(const std::string& name, bool create) {
  const int descriptor = ::shm_open(name.c_str(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0600);
  if (descriptor < 0) return -1;
  if (!lockFor(descriptor, FileSharing::Exclusive)) {
    ::close(descriptor);
    return -1;
  }
  return descriptor;
}

}  // namespace

bool NamedMemory::isTaken(std::string_view name) {
  const std::string full = sharedMemoryName(name);
  const int descriptor = ::shm_open(full.c_str(), O_RDWR | O_CLOEXEC, 0600);
  if (descriptor < 0) return errno != ENOENT;  // another user's object counts as taken
  const bool live = !lockFor(descriptor, FileSharing::Exclusive);
  ::close(descriptor);
  return live;
}

NamedMemory NamedMemory::create(std::string_view name, size_t bytes) {
  NamedMemory memory;
  memory.m_name = sharedMemoryName(name);
  const int descriptor = openLocked(memory.m_name, true);
  if (descriptor < 0) return {};
  memory.m_handle = descriptor;
  // A stale object may hold an older owner's bytes: start from zeros.
  if (::ftruncate(descriptor, 0) != 0 || ::ftruncate(descriptor, static_cast<off_t>(bytes)) != 0) return {};
  void* data = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, descriptor, 0);
  if (data == MAP_FAILED) return {};
  memory.m_view = MappedMemory(static_cast<unsigned char*>(data), bytes);
  return memory;
}

NamedMemory::NamedMemory(NamedMemory&& other) noexcept
    : m_view(std::move(other.m_view)),
      m_handle(std::exchange(other.m_handle, -1)),
      m_name(std::move(other.m_name)) {}

NamedMemory& NamedMemory::operator=(NamedMemory&& other) noexcept {
  if (this != &other) {
    close();
    m_view = std::move(other.m_view);
    m_handle = std::exchange(other.m_handle, -1);
    m_name = std::move(other.m_name);
  }
  return *this;
}

NamedMemory::~NamedMemory() {
  close();
}

void NamedMemory::close() {
  m_view.unmap();
  if (m_handle >= 0) {
    // Removed while still locked, so that no later owner's object is removed by mistake.
    ::shm_unlink(m_name.c_str());
    ::close(fd(m_handle));
  }
  m_handle = -1;
}

namespace {

/// A folder of the user's own (a directory, not a link, owned by them).
bool ownFolder(const std::string& path) {
  struct stat folder {};
  return ::lstat(path.c_str(), &folder) == 0 && S_ISDIR(folder.st_mode) && folder.st_uid == ::getuid();
}

/// The folder of the user's lock files: `.local/state/vindral` in the home that the user database names,
/// which every process of the user finds whatever its environment, session or private temporary folder.
/// A user whose entry has no home of their own gets the shared temporary folder, where the user id in the
/// file name and O_NOFOLLOW keep other users' files and links out; that is so for all their processes alike.
/// Nothing when the database cannot be read now or the folder cannot be made in an existing home: a process
/// that might pick another folder than its neighbours takes no lock rather than a lock of its own.
std::optional<std::string> findLockFolder() {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0) return std::nullopt;
  if (!found || !found->pw_dir || found->pw_dir[0] != '/' || !ownFolder(found->pw_dir)) return "/tmp";
  std::string path = found->pw_dir;
  for (const char* part : {"/.local", "/state", "/vindral"}) {
    path += part;
    ::mkdir(path.c_str(), 0700);  // one that exists already is as good, when it is the user's own
    if (!ownFolder(path)) return std::nullopt;
  }
  return path;
}

/// findLockFolder, looked up once per process when it succeeds.
std::optional<std::string> lockFolder() {
  static std::mutex mutex;
  static std::string folder;
  const std::lock_guard<std::mutex> lock(mutex);
  if (folder.empty()) folder = findLockFolder().value_or(std::string());
  if (folder.empty()) return std::nullopt;
  return folder;
}

}  // namespace

NamedLock NamedLock::tryAcquire(std::string_view name) {
  const auto folder = lockFolder();
  if (!folder) return {};
  const std::string user = std::to_string(::getuid());
  std::string path = *folder;
  path += "/vindral-" + user + "-";
  path += name;
  path += ".lock";
  const int descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (descriptor < 0) return {};
  struct stat info {};
  if (::fstat(descriptor, &info) != 0 || info.st_uid != ::getuid() ||
      !lockFor(descriptor, FileSharing::Exclusive)) {
    ::close(descriptor);
    return {};
  }
  NamedLock lock;
  lock.m_handle = descriptor;
  return lock;
}

NamedLock::NamedLock(NamedLock&& other) noexcept : m_handle(std::exchange(other.m_handle, -1)) {}

NamedLock& NamedLock::operator=(NamedLock&& other) noexcept {
  if (this != &other) {
    release();
    m_handle = std::exchange(other.m_handle, -1);
  }
  return *this;
}

NamedLock::~NamedLock() {
  release();
}

void NamedLock::release() {
  if (m_handle >= 0) ::close(fd(m_handle));
  m_handle = -1;
}

}  // namespace vindral::platform
