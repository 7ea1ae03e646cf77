#include "platform/output_file.h"

#include <fcntl.h>
#include <sys/file.h>

#include "platform/posix/descriptor.h"
#include "platform/posix/system_path.h"

namespace vindral::platform {

namespace {
constexpr mode_t kOrdinaryPermissions = 0666;  // narrowed by the process's umask
}  // namespace

OutputFile OutputFile::createAlways(std::u16string_view path) {
  const auto name = posix::systemPath(path);
  if (!name) return {};
  // Emptied only once the lock is held, so that a file someone else holds keeps its content.
  FileHandle file = posix::openFile(*name, O_WRONLY | O_CREAT, kOrdinaryPermissions);
  if (!file || !posix::lockNow(file, LOCK_EX) || !file.resize(0)) return {};
  return OutputFile(std::move(file));
}

}  // namespace vindral::platform
