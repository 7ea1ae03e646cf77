#include "platform/path.h"

#include "platform/posix/system_path.h"
#include "platform/text.h"

namespace vindral::platform {

char16_t preferredSeparator() {
  return u'/';
}

bool isRelativePath(std::u16string_view path) {
  return path.empty() || !isSeparator(path.front());
}

namespace posix {

std::optional<std::string> systemPath(std::u16string_view path) {
  std::string bytes = utf16ToUtf8(path);
  if (bytes.empty() != path.empty() || bytes.find('\0') != std::string::npos) return std::nullopt;
  for (char& c : bytes)
    if (c == '\\') c = '/';
  return bytes;
}

}  // namespace posix
}  // namespace vindral::platform
