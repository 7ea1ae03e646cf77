#include "platform/shared_file.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/posix/descriptor.h"
#include "platform/posix/system_path.h"

namespace vindral::platform {

namespace {

int fd(const FileHandle& handle) {
  return static_cast<int>(handle.get());
}

// Sharing modes are whole-file advisory locks on the open file description: they exclude other descriptions
// of the same process as well as other processes, and end with the descriptor. Classic record locks belong to
// the process and would neither.
bool lockFor(const FileHandle& file, FileSharing sharing) {
  return posix::lockNow(file, sharing == FileSharing::Exclusive ? LOCK_EX : LOCK_SH);
}

}  // namespace

SharedFile SharedFile::open(std::u16string_view path, FileSharing sharing, FileCreation creation,
                            OpenFailure* failure) {
  OpenFailure ignored;
  OpenFailure& why = failure ? *failure : ignored;
  why = OpenFailure::Other;
  const auto name = posix::systemPath(path);
  if (!name) return {};
  int flags = O_RDWR;
  if (creation != FileCreation::OpenExisting) flags |= O_CREAT;
  if (creation == FileCreation::CreateNew) flags |= O_EXCL;
  FileHandle file = posix::openFile(*name, flags, 0644);
  if (!file) {
    if (errno == EEXIST) why = OpenFailure::Exists;
    if (errno == ENOENT || errno == ENOTDIR) why = OpenFailure::Missing;
    return {};
  }
  struct stat info {};
  if (::fstat(fd(file), &info) != 0 || !S_ISREG(info.st_mode)) return {};
  if (!lockFor(file, sharing)) {
    if (errno == EWOULDBLOCK) why = OpenFailure::Busy;
    return {};
  }
  why = OpenFailure::None;
  return SharedFile(std::move(file));
}

bool SharedFile::reserve(uint64_t bytes) {
  // Not every file system can reserve; there the file is at least made that long.
  const int result = ::posix_fallocate(fd(m_handle), 0, static_cast<off_t>(bytes));
  if (result == 0) return true;
  if (result != EOPNOTSUPP && result != EINVAL) return false;
  const auto length = size();
  return length && (*length >= bytes || resize(bytes));
}

MappedMemory SharedFile::map(size_t bytes, void* preferred) {
  if (!m_handle || bytes == 0) return {};
  const auto length = size();
  if (!length || (*length < bytes && !resize(bytes))) return {};
  // The preferred address is a hint: the system places the view elsewhere rather than over other mappings.
  void* data = ::mmap(preferred, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd(m_handle), 0);
  if (data == MAP_FAILED) return {};
  return MappedMemory(static_cast<unsigned char*>(data), bytes, MappedMemory::Origin::View);
}

namespace {

std::string sharedMemoryName(std::string_view name) {
  std::string full = "/";
  full += name;
  return full;
}

// The owner holds an exclusive lock on its object for as long as it lives, so an object that can be locked
// belongs to a process that has ended (a killed process leaves its name behind).
FileHandle openShared(const std::string& name, bool create) {
  for (;;) {
    const int descriptor = ::shm_open(name.c_str(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0600);
    if (descriptor >= 0) return FileHandle(descriptor);
    if (errno != EINTR) return {};
  }
}

}  // namespace

bool NamedMemory::isTaken(std::string_view name) {
  const FileHandle object = openShared(sharedMemoryName(name), false);
  if (!object) return errno != ENOENT;  // another user's object counts as taken
  return !lockFor(object, FileSharing::Exclusive);
}

NamedMemory NamedMemory::create(std::string_view name, size_t bytes) {
  NamedMemory memory;
  memory.m_name = sharedMemoryName(name);
  FileHandle object = openShared(memory.m_name, true);
  if (!object || !lockFor(object, FileSharing::Exclusive)) return {};
  memory.m_handle = std::move(object);
  // A stale object may hold an older owner's bytes: start from zeros.
  if (!memory.m_handle.resize(0) || !memory.m_handle.resize(bytes)) return {};
  void* data = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd(memory.m_handle), 0);
  if (data == MAP_FAILED) return {};
  memory.m_view = MappedMemory(static_cast<unsigned char*>(data), bytes, MappedMemory::Origin::View);
  return memory;
}

void NamedMemory::close() {
  m_view.unmap();
  // Removed while still locked, so that no later owner's object is removed by mistake.
  if (m_handle) ::shm_unlink(m_name.c_str());
  m_handle.close();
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
    // silent: one that exists already is as good, when it is the user's own, as the next line checks
    static_cast<void>(::mkdir(path.c_str(), 0700));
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

struct NamedLock::Held {
  FileHandle file;
};

NamedLock NamedLock::tryAcquire(std::string_view name) {
  const auto folder = lockFolder();
  if (!folder) return {};
  const std::string user = std::to_string(::getuid());
  std::string path = *folder;
  path += "/vindral-" + user + "-";
  path += name;
  path += ".lock";
  FileHandle file = posix::openFile(path, O_RDWR | O_CREAT | O_NOFOLLOW, 0600);
  struct stat info {};
  if (!file || ::fstat(fd(file), &info) != 0 || info.st_uid != ::getuid() ||
      !lockFor(file, FileSharing::Exclusive))
    return {};
  NamedLock lock;
  lock.m_held.reset(new (std::nothrow) Held{std::move(file)});
  return lock;
}

NamedLock::NamedLock() = default;
NamedLock::NamedLock(NamedLock&& other) noexcept = default;
NamedLock& NamedLock::operator=(NamedLock&& other) noexcept = default;
NamedLock::~NamedLock() = default;

void NamedLock::release() {
  m_held.reset();
}

}  // namespace vindral::platform
