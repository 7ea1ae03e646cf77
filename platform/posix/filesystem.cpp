#include "platform/filesystem.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/system_path.h"

namespace vindral::platform {

PathKind pathKind(std::u16string_view path) {
  const auto name = posix::systemPath(path);
  struct stat info {};
  if (!name || ::stat(name->c_str(), &info) != 0) return PathKind::Missing;
  if (S_ISREG(info.st_mode)) return PathKind::File;
  if (S_ISDIR(info.st_mode)) return PathKind::Folder;
  return PathKind::Other;
}

std::optional<uint64_t> fileSize(std::u16string_view path) {
  const auto name = posix::systemPath(path);
  struct stat info {};
  if (!name || ::stat(name->c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return static_cast<uint64_t>(info.st_size);
}

bool createFolder(std::u16string_view path) {
  const auto name = posix::systemPath(path);
  if (!name) return false;
  if (::mkdir(name->c_str(), 0700) == 0) return true;
  return errno == EEXIST && pathKind(path) == PathKind::Folder;
}

bool removeFolder(std::u16string_view path) {
  const auto name = posix::systemPath(path);
  return name && ::rmdir(name->c_str()) == 0;
}

bool deleteFile(std::u16string_view path) {
  const auto name = posix::systemPath(path);
  return name && ::unlink(name->c_str()) == 0;
}

bool moveFile(std::u16string_view from, std::u16string_view to) {
  const auto source = posix::systemPath(from);
  const auto target = posix::systemPath(to);
  return source && target &&
         ::renameat2(AT_FDCWD, source->c_str(), AT_FDCWD, target->c_str(), RENAME_NOREPLACE) == 0;
}

std::optional<DiskSpace> diskSpace(std::u16string_view path) {
  const auto name = posix::systemPath(path);
  struct statvfs info {};
  if (!name || ::statvfs(name->c_str(), &info) != 0) return std::nullopt;
  const uint64_t unit = info.f_frsize ? info.f_frsize : info.f_bsize;
  return DiskSpace{static_cast<uint64_t>(info.f_blocks) * unit, static_cast<uint64_t>(info.f_bavail) * unit};
}

}  // namespace vindral::platform
