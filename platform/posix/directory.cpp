#include "platform/directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>
#include <new>

#include "platform/posix/system_path.h"
#include "platform/text.h"

namespace vindral::platform {

std::optional<std::vector<DirectoryEntry>> listDirectory(std::u16string_view directory) {
  const auto name = posix::systemPath(directory);
  if (!name) return std::nullopt;
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(name->c_str()), ::closedir);
  // A folder that cannot be read has no files to offer; a system out of memory is a failure of its own.
  if (!dir && errno == ENOMEM) throw std::bad_alloc();
  if (!dir) return std::nullopt;
  std::vector<DirectoryEntry> entries;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string_view entryName = entry->d_name;
    if (entryName == "." || entryName == "..") continue;
    std::u16string wide = utf8ToUtf16(entryName);
    if (wide.empty()) continue;
    struct stat info {};
    // Follows links, so that a link to a directory counts as one; a dangling link is a file.
    const bool isDirectory =
        ::fstatat(::dirfd(dir.get()), entry->d_name, &info, 0) == 0 && S_ISDIR(info.st_mode);
    entries.push_back({std::move(wide), isDirectory});
  }
  return entries;
}

}  // namespace vindral::platform
