#include "platform/path.h"

namespace vindral::platform {

char16_t preferredSeparator() {
  return u'\\';
}

// Absolute only from a drive's root ("C:\x") or as a UNC or device name ("\\server\share", "\\?\C:\x"). A
// path from the current drive's root ("\x") or relative to a drive's current folder ("C:x") depends on the
// process's current folder, so it counts as relative.
bool isRelativePath(std::u16string_view path) {
  if (path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1])) return false;
  const bool drive = path.size() >= 3 &&
                     ((path[0] >= u'A' && path[0] <= u'Z') || (path[0] >= u'a' && path[0] <= u'z')) &&
                     path[1] == u':' && isSeparator(path[2]);
  return !drive;
}

}  // namespace vindral::platform
