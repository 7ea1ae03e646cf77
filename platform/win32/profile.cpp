#include "platform/profile.h"

#include <algorithm>

#include "platform/path.h"
#include "platform/win32/names.h"
#include "platform/win32/windows.h"

namespace vindral::platform {

namespace {

// The file at `path`: a relative path is completed here, since the system's reader would look for it in the
// system's own folder.
std::optional<std::wstring> profileFile(std::u16string_view path) {
  auto file = win32::systemPath(path);
  if (file && isRelativePath(path)) file = win32::fullPath(*file);
  return file;
}

// The most units a value is read into, whatever the caller offers.
constexpr size_t kLongestValue = size_t{1} << 20;

// The system's reader stops at a zero unit: a name holding one could only find another name.
bool readable(std::u16string_view section, std::u16string_view key, std::u16string_view path) {
  return section.find(u'\0') == std::u16string_view::npos && key.find(u'\0') == std::u16string_view::npos &&
         path.find(u'\0') == std::u16string_view::npos;
}

std::u16string cut(std::u16string_view text, size_t capacity) {
  if (capacity == 0) return {};
  return std::u16string(text.substr(0, std::min(capacity - 1, text.find(u'\0'))));
}

}  // namespace

std::u16string readProfileString(std::u16string_view section, std::u16string_view key,
                                 std::u16string_view fallback, size_t capacity, std::u16string_view path) {
  if (capacity == 0) return {};
  const auto file = profileFile(path);
  if (!file || !readable(section, key, path)) return cut(fallback, capacity);
  const std::wstring fallbackText = win32::wide(fallback.substr(0, fallback.find(u'\0')));
  std::wstring buffer(std::min(capacity, kLongestValue), L'\0');
  const DWORD length =
      ::GetPrivateProfileStringW(win32::wide(section).c_str(), win32::wide(key).c_str(), fallbackText.c_str(),
                                 buffer.data(), static_cast<DWORD>(buffer.size()), file->c_str());
  buffer.resize(std::min<size_t>(length, buffer.size() - 1));
  return win32::fromWide(buffer);
}

uint32_t readProfileInt(std::u16string_view section, std::u16string_view key, uint32_t fallback,
                        std::u16string_view path) {
  const auto file = profileFile(path);
  if (!file || !readable(section, key, path)) return fallback;
  return ::GetPrivateProfileIntW(win32::wide(section).c_str(), win32::wide(key).c_str(),
                                 static_cast<INT>(fallback), file->c_str());
}

}  // namespace vindral::platform
