#include "platform/system.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "platform/posix/system_path.h"
#include "platform/text.h"

namespace vindral::platform {

namespace {

constexpr int kRoamingAppData = 26;
constexpr int kLocalAppData = 28;
constexpr int kProfile = 40;

// The XDG base folder in `variable`, else `fallback` below the home folder.
std::u16string xdgFolder(const char* variable, std::u16string_view fallback) {
  if (std::u16string folder = posix::absoluteEnvironmentPath(variable); !folder.empty()) return folder;
  const std::u16string home = posix::homeFolder();
  return home.empty() ? home : home + std::u16string(fallback);
}

}  // namespace

namespace posix {

std::u16string absoluteEnvironmentPath(const char* name) {
  const char* value = std::getenv(name);
  return value && value[0] == '/' ? utf8ToUtf16(value) : std::u16string();
}

std::u16string homeFolder() {
  if (std::u16string home = absoluteEnvironmentPath("HOME"); !home.empty()) return home;
  passwd entry{};
  passwd* found = nullptr;
  char buffer[4096];
  if (::getpwuid_r(::getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_dir)
    return utf8ToUtf16(found->pw_dir);
  return {};
}

}  // namespace posix

std::u16string executablePath() {
  char buffer[PATH_MAX + 1];
  const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer);
  if (length <= 0 || static_cast<size_t>(length) >= sizeof buffer) return {};
  return utf8ToUtf16(std::string_view(buffer, static_cast<size_t>(length)));
}

std::u16string executableFileName(std::u16string_view name) {
  return std::u16string(name);
}

bool pathExists(std::u16string_view path) {
  const auto name = posix::systemPath(path);
  struct stat info {};
  return name && !name->empty() && ::stat(name->c_str(), &info) == 0;
}

std::optional<std::array<uint16_t, 4>> fileVersion(std::u16string_view) {
  return std::nullopt;
}

std::optional<std::u16string> expandEnvironment(std::u16string_view text) {
  std::u16string expanded;
  size_t at = 0;
  while (at < text.size()) {
    const size_t open = text.find(u'%', at);
    const size_t close = open == std::u16string_view::npos ? open : text.find(u'%', open + 1);
    if (close == std::u16string_view::npos) {
      expanded += text.substr(at);
      break;
    }
    expanded += text.substr(at, open - at);
    const std::u16string_view name = text.substr(open + 1, close - open - 1);
    const std::string narrow = utf16ToUtf8(name);
    const char* value = name.empty() || narrow.empty() ? nullptr : std::getenv(narrow.c_str());
    if (value) {
      const std::u16string wide = utf8ToUtf16(value);
      if (wide.empty() && value[0] != '\0') return std::nullopt;
      expanded += wide;
      at = close + 1;
    } else {
      // An unknown reference stays; its closing '%' may open the next one.
      expanded += text.substr(open, close - open);
      at = close;
    }
  }
  return expanded;
}

// A thread always runs as the process's own user here.
std::optional<std::u16string> expandEnvironmentForThreadUser(std::u16string_view text) {
  return expandEnvironment(text);
}

std::u16string shellFolder(int csidl) {
  switch (csidl) {
    case kRoamingAppData:
    case kLocalAppData:
      return xdgFolder("XDG_DATA_HOME", u"/.local/share");
    case kProfile:
      return posix::homeFolder();
    default:
      return {};
  }
}

bool processIsPackaged() {
  return false;
}

bool systemOlderThanWindows6() {
  return false;
}

// Processes here always run as their own user.
InteractiveUserScope::InteractiveUserScope() = default;
InteractiveUserScope::~InteractiveUserScope() = default;

}  // namespace vindral::platform
