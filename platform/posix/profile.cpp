#include "platform/profile.h"

#include "platform/posix/ini.h"

namespace vindral::platform {

namespace {

std::u16string cut(std::u16string_view text, size_t capacity) {
  if (capacity == 0) return {};
  return std::u16string(text.substr(0, capacity - 1));
}

const std::u16string* lookUp(std::vector<posix::IniSection>& sections, std::u16string_view section,
                             std::u16string_view key, std::u16string_view path) {
  const auto bytes = posix::readFileBytes(path);
  if (!bytes) return nullptr;
  sections = posix::parseIni(posix::decodeProfileBytes(*bytes));
  return posix::findIniValue(sections, section, key);
}

}  // namespace

std::u16string readProfileString(std::u16string_view section, std::u16string_view key,
                                 std::u16string_view fallback, size_t capacity, std::u16string_view path) {
  std::vector<posix::IniSection> sections;
  const std::u16string* value = lookUp(sections, section, key, path);
  return cut(value ? std::u16string_view(*value) : fallback, capacity);
}

uint32_t readProfileInt(std::u16string_view section, std::u16string_view key, uint32_t fallback,
                        std::u16string_view path) {
  std::vector<posix::IniSection> sections;
  const std::u16string* value = lookUp(sections, section, key, path);
  if (!value || value->empty()) return fallback;
  std::u16string_view text = *value;
  while (!text.empty() && (text.front() == u' ' || text.front() == u'\t')) text.remove_prefix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == u'-' || text.front() == u'+')) {
    negative = text.front() == u'-';
    text.remove_prefix(1);
  }
  uint32_t number = 0;
  for (const char16_t c : text) {
    if (c < u'0' || c > u'9') break;
    number = number * 10u + static_cast<uint32_t>(c - u'0');
  }
  return negative ? 0u - number : number;
}

}  // namespace vindral::platform
