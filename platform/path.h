// Path conventions. Paths are UTF-16 throughout the library; both separators are accepted on every platform.
#pragma once

#include <string_view>

namespace vindral::platform {

/// The separator this platform writes between a folder and a name.
char16_t preferredSeparator();

/// True for either separator.
inline bool isSeparator(char16_t c) {
  return c == u'/' || c == u'\\';
}

/// True when `path` does not name a location from the root (or a drive) of the file system.
bool isRelativePath(std::u16string_view path);

}  // namespace vindral::platform
