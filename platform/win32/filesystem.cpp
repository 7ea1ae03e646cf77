#include "platform/filesystem.h"

#include "platform/win32/windows.h"

namespace vindral::platform {

namespace {

struct Attributes {
  DWORD word;
  uint64_t size;
};

/// What the system records about the file or folder that `path` names, following links: a link's own record
/// says nothing of its target, whose record its handle gives.
std::optional<Attributes> attributesOf(std::u16string_view path) {
  const auto name = win32::systemPath(path);
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!name || !::GetFileAttributesExW(name->c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
  if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
    return Attributes{data.dwFileAttributes, uint64_t{data.nFileSizeHigh} << 32 | data.nFileSizeLow};
  // No access asked for: sharing refuses no one, and a folder opens with backup semantics.
  const win32::OwnedHandle target(::CreateFileW(name->c_str(), 0,
                                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  BY_HANDLE_FILE_INFORMATION information;
  if (!target || !::GetFileInformationByHandle(target.get(), &information)) return std::nullopt;
  return Attributes{information.dwFileAttributes,
                    uint64_t{information.nFileSizeHigh} << 32 | information.nFileSizeLow};
}

}  // namespace

PathKind pathKind(std::u16string_view path) {
  const auto attributes = attributesOf(path);
  if (!attributes) return PathKind::Missing;
  if (attributes->word & FILE_ATTRIBUTE_DIRECTORY) return PathKind::Folder;
  if (attributes->word & FILE_ATTRIBUTE_DEVICE) return PathKind::Other;
  return PathKind::File;
}

std::optional<uint64_t> fileSize(std::u16string_view path) {
  const auto attributes = attributesOf(path);
  if (!attributes || (attributes->word & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)))
    return std::nullopt;
  return attributes->size;
}

bool createFolder(std::u16string_view path) {
  const auto name = win32::systemPath(path);
  if (!name) return false;
  if (::CreateDirectoryW(name->c_str(), nullptr)) return true;
  return ::GetLastError() == ERROR_ALREADY_EXISTS && pathKind(path) == PathKind::Folder;
}

bool removeFolder(std::u16string_view path) {
  const auto name = win32::systemPath(path);
  return name && ::RemoveDirectoryW(name->c_str());
}

bool deleteFile(std::u16string_view path) {
  const auto name = win32::systemPath(path);
  return name && ::DeleteFileW(name->c_str());
}

bool moveFile(std::u16string_view from, std::u16string_view to) {
  const auto source = win32::systemPath(from);
  const auto target = win32::systemPath(to);
  // Without MOVEFILE_REPLACE_EXISTING an existing target fails the move.
  return source && target && ::MoveFileExW(source->c_str(), target->c_str(), 0);
}

std::optional<DiskSpace> diskSpace(std::u16string_view path) {
  // The system asks for a folder, with a trailing separator for a share's root: a file's folder stands in.
  const PathKind kind = pathKind(path);
  if (kind == PathKind::Missing) return std::nullopt;
  std::u16string folder(path);
  if (kind != PathKind::Folder) {
    const size_t separator = folder.find_last_of(u"\\/");
    if (separator == std::u16string::npos) return std::nullopt;
    folder.resize(separator);
  }
  if (folder.empty() || (folder.back() != u'\\' && folder.back() != u'/')) folder += u'\\';
  const auto name = win32::systemPath(folder);
  ULARGE_INTEGER freeToCaller;
  ULARGE_INTEGER total;
  if (!name || !::GetDiskFreeSpaceExW(name->c_str(), &freeToCaller, &total, nullptr)) return std::nullopt;
  return DiskSpace{total.QuadPart, freeToCaller.QuadPart};
}

}  // namespace vindral::platform
