#include "platform/file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/posix/system_path.h"

namespace vindral::platform {

namespace {
int fd(intptr_t handle) {
  return static_cast<int>(handle);
}
}  // namespace

File File::openRead(std::u16string_view path) {
  const auto name = posix::systemPath(path);
  if (!name) return {};
  const int descriptor = ::open(name->c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return {};
  struct stat info {};
  if (::fstat(descriptor, &info) != 0 || S_ISDIR(info.st_mode)) {
    ::close(descriptor);
    return {};
  }
  return File(descriptor);
}

File File::openReadDenyWrite(std::u16string_view path) {
  File file = openRead(path);
  if (file && ::flock(fd(file.m_handle), LOCK_SH | LOCK_NB) != 0) return {};
  return file;
}

File::File(File&& other) noexcept : m_handle(std::exchange(other.m_handle, -1)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    close();
    m_handle = std::exchange(other.m_handle, -1);
  }
  return *this;
}

File::~File() {
  close();
}

void File::close() {
  if (m_handle >= 0) ::close(fd(m_handle));
  m_handle = -1;
}

int64_t File::size() const {
  struct stat info {};
  if (m_handle < 0 || ::fstat(fd(m_handle), &info) != 0) return -1;
  return static_cast<int64_t>(info.st_size);
}

bool File::seek(int64_t offset) {
  return m_handle >= 0 && ::lseek(fd(m_handle), static_cast<off_t>(offset), SEEK_SET) == offset;
}

bool File::read(void* buffer, size_t bytes) {
  auto* at = static_cast<unsigned char*>(buffer);
  while (bytes > 0) {
    const ssize_t got = ::read(fd(m_handle), at, bytes);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    at += got;
    bytes -= static_cast<size_t>(got);
  }
  return true;
}

int64_t File::readSome(void* buffer, size_t bytes) {
  for (;;) {
    const ssize_t got = ::read(fd(m_handle), buffer, bytes);
    if (got >= 0) return got;
    if (errno != EINTR) return -1;
  }
}

bool File::info(FileInfo& out) const {
  struct statx status {};
  if (m_handle < 0 || ::statx(fd(m_handle), "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &status) != 0)
    return false;
  out.size = status.stx_size;
  out.lastWrite = status.stx_mtime.tv_sec;
  out.lastAccess = status.stx_atime.tv_sec;
  out.creation = (status.stx_mask & STATX_BTIME) != 0 ? status.stx_btime.tv_sec : status.stx_ctime.tv_sec;
  out.readOnly = (status.stx_mode & S_IWUSR) == 0;
  out.directory = S_ISDIR(status.stx_mode);
  return true;
}

}  // namespace vindral::platform
