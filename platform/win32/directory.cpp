#include "platform/directory.h"

#include <memory>
#include <new>

#include "platform/filesystem.h"
#include "platform/win32/windows.h"

namespace vindral::platform {

std::optional<std::vector<DirectoryEntry>> listDirectory(std::u16string_view directory) {
  std::u16string folder(directory);
  if (!folder.empty() && folder.back() != u'\\' && folder.back() != u'/') folder += u'\\';
  const auto pattern = win32::systemPath(folder + u'*');
  if (!pattern) return std::nullopt;
  WIN32_FIND_DATAW found;
  const HANDLE search = ::FindFirstFileExW(pattern->c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                           nullptr, FIND_FIRST_EX_LARGE_FETCH);
  std::vector<DirectoryEntry> entries;
  if (search == INVALID_HANDLE_VALUE) {
    // Nothing matched: an empty folder (a drive's root has no "." to find), or no folder at all.
    const DWORD error = ::GetLastError();
    if (error == ERROR_NOT_ENOUGH_MEMORY || error == ERROR_OUTOFMEMORY) throw std::bad_alloc();
    if (error == ERROR_FILE_NOT_FOUND && pathKind(directory) == PathKind::Folder) return entries;
    return std::nullopt;
  }
  // Closed on every way out, an allocation that fails in the loop included.
  const std::unique_ptr<void, decltype(&::FindClose)> owner(search, &::FindClose);
  do {
    std::u16string name = win32::fromWide(found.cFileName);
    if (name == u"." || name == u"..") continue;
    bool isDirectory = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // A link's own record says what it is, not what it leads to (a dangling one is a file, as on Linux).
    if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
      isDirectory = pathKind(folder + name) == PathKind::Folder;
    entries.push_back({std::move(name), isDirectory});
  } while (::FindNextFileW(search, &found));
  return entries;
}

}  // namespace vindral::platform
