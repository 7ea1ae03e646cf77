// Names in the file system: what a path is, folders, deleting and moving files, and free disk space.
// All functions are thread-safe and answer failures with false or nothing, never by throwing.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vindral::platform {

enum class PathKind { Missing, File, Folder, Other };

/// What `path` names, following links.
PathKind pathKind(std::u16string_view path);

/// The size of the file at `path` in bytes; nothing when it cannot be read.
std::optional<uint64_t> fileSize(std::u16string_view path);

/// Creates one folder; false when it cannot be made (true when it exists already as a folder). Linux makes it
/// readable by its user only; Windows gives it the permissions its parent passes on (a user's own folders
/// pass on the user's alone).
bool createFolder(std::u16string_view path);
/// Removes an empty folder.
bool removeFolder(std::u16string_view path);
/// Deletes a file. Windows refuses while someone holds the file open (the layer's files never let others
/// delete them); Linux removes the name and the holders keep the file.
bool deleteFile(std::u16string_view path);
/// Gives a file a new name in one step; false when a file of the new name exists (it is never replaced).
/// As with deleting, Windows refuses while someone holds the file open, and Linux does not.
bool moveFile(std::u16string_view from, std::u16string_view to);

struct DiskSpace {
  uint64_t totalBytes;
  uint64_t freeBytes;  ///< what this process's user may still write
};

/// The size and free space of the file system that holds the existing file or folder `path`.
std::optional<DiskSpace> diskSpace(std::u16string_view path);

}  // namespace vindral::platform
