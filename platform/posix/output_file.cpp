#include "platform/output_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/posix/system_path.h"

namespace vindral::platform {

namespace {
int fd(intptr_t handle) {
  return static_cast<int>(handle);
}
constexpr mode_t kOrdinaryPermissions = 0666;  // narrowed by the process's umask
}  // namespace

OutputFile OutputFile::createAlways(std::u16string_view path) {
  const auto name = posix::systemPath(path);
  if (!name) return {};
  // Emptied only once the lock is held, so that a file someone else holds keeps its content.
  const int descriptor = ::open(name->c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, kOrdinaryPermissions);
  if (descriptor < 0) return {};
  if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0 || ::ftruncate(descriptor, 0) != 0) {
    ::close(descriptor);
    return {};
  }
  return OutputFile(descriptor);
}

OutputFile::OutputFile(OutputFile&& other) noexcept : m_handle(std::exchange(other.m_handle, -1)) {}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  if (this != &other) {
    close();
    m_handle = std::exchange(other.m_handle, -1);
  }
  return *this;
}

OutputFile::~OutputFile() {
  close();
}

bool OutputFile::write(const void* buffer, size_t bytes) {
  if (m_handle < 0) return false;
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

bool OutputFile::seek(uint64_t offset) {
  return m_handle >= 0 &&
         ::lseek(fd(m_handle), static_cast<off_t>(offset), SEEK_SET) == static_cast<off_t>(offset);
}

bool OutputFile::truncate(uint64_t size) {
  return m_handle >= 0 && ::ftruncate(fd(m_handle), static_cast<off_t>(size)) == 0;
}

bool OutputFile::close() {
  if (m_handle < 0) return true;
  const int result = ::close(fd(std::exchange(m_handle, -1)));
  // After an interrupted close the descriptor is gone on this system; only real errors count.
  return result == 0 || errno == EINTR;
}

}  // namespace vindral::platform
