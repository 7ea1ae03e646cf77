// Directory enumeration.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vindral::platform {

struct DirectoryEntry {
  std::u16string name;  ///< the entry's own name, without its folder
  bool isDirectory;     ///< a directory, or a link that leads to one
};

/// The entries directly inside `directory` in the order the system gives them, without "." and "..". Hidden
/// names are kept. A name that has no UTF-16 form is left out (Linux names are bytes; Windows names are
/// UTF-16 already). Nothing when the directory cannot be enumerated, an empty list for an empty one;
/// std::bad_alloc when the system has no memory for the enumeration. Thread-safe.
std::optional<std::vector<DirectoryEntry>> listDirectory(std::u16string_view directory);

}  // namespace vindral::platform
