#include "platform/file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/descriptor.h"
#include "platform/posix/system_path.h"

namespace vindral::platform {

namespace {
int fd(intptr_t handle) {
  return static_cast<int>(handle);
}
}  // namespace

bool FileHandle::close() {
  if (m_value < 0) return true;
  const int result = ::close(fd(m_value));
  m_value = -1;
  // After an interrupted close the descriptor is gone on this system; only real errors count.
  return result == 0 || errno == EINTR;
}

bool FileHandle::writeAll(const void* buffer, size_t bytes) const {
  const auto* at = static_cast<const unsigned char*>(buffer);
  while (bytes > 0) {
    const ssize_t put = ::write(fd(m_value), at, bytes);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    at += put;
    bytes -= static_cast<size_t>(put);
  }
  return true;
}

std::optional<size_t> FileHandle::readSome(void* buffer, size_t bytes) const {
  for (;;) {
    const ssize_t got = ::read(fd(m_value), buffer, bytes);
    if (got >= 0) return static_cast<size_t>(got);
    if (errno != EINTR) return std::nullopt;
  }
}

bool FileHandle::seek(uint64_t offset) const {
  return ::lseek(fd(m_value), static_cast<off_t>(offset), SEEK_SET) == static_cast<off_t>(offset);
}

bool FileHandle::seekToEnd() const {
  return ::lseek(fd(m_value), 0, SEEK_END) >= 0;
}

std::optional<uint64_t> FileHandle::size() const {
  struct stat info {};
  if (m_value < 0 || ::fstat(fd(m_value), &info) != 0) return std::nullopt;
  return static_cast<uint64_t>(info.st_size);
}

bool FileHandle::resize(uint64_t bytes) const {
  for (;;) {
    if (::ftruncate(fd(m_value), static_cast<off_t>(bytes)) == 0) return true;
    if (errno != EINTR) return false;
  }
}

File File::openRead(std::u16string_view path) {
  const auto name = posix::systemPath(path);
  if (!name) return {};
  FileHandle file = posix::openFile(*name, O_RDONLY);
  struct stat info {};
  if (!file || ::fstat(fd(file.get()), &info) != 0 || S_ISDIR(info.st_mode)) return {};
  return File(std::move(file));
}

File File::openReadDenyWrite(std::u16string_view path) {
  File file = openRead(path);
  if (file && !posix::lockNow(file.m_handle, LOCK_SH)) return {};
  return file;
}

bool File::info(FileInfo& out) const {
  struct statx status {};
  if (!m_handle ||
      ::statx(fd(m_handle.get()), "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &status) != 0)
    return false;
  out.size = status.stx_size;
  out.lastWrite = status.stx_mtime.tv_sec;
  out.lastAccess = status.stx_atime.tv_sec;
  out.creation = (status.stx_mask & STATX_BTIME) != 0 ? status.stx_btime.tv_sec : status.stx_ctime.tv_sec;
  out.readOnly = (status.stx_mode & S_IWUSR) == 0;
  out.directory = S_ISDIR(status.stx_mode);
  out.attributes = 0;
  return true;
}

}  // namespace vindral::platform
