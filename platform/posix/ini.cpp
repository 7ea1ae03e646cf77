#include "platform/posix/ini.h"

#include <array>

#include "platform/file.h"
#include "platform/text.h"

namespace vindral::platform::posix {

namespace {

constexpr std::string_view kUtf16LeMark = "\xFF\xFE";
constexpr char16_t kComment = u';';

// Windows-1252 at 0x80 to 0x9F; the five unassigned bytes stand for the control characters of their value.
constexpr std::array<char16_t, 32> kWindows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

bool isBlank(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\v' || c == u'\f';
}

std::u16string_view trim(std::u16string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

std::u16string_view unquote(std::u16string_view value) {
  if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
    return value.substr(1, value.size() - 2);
  return value;
}

}  // namespace

bool equalNoCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lowerCaseUnit(a[i]) != lowerCaseUnit(b[i])) return false;
  return true;
}

std::vector<IniSection> parseIni(std::u16string_view text) {
  std::vector<IniSection> sections(1);  // the section "" before the first header
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find_first_of(u"\r\n", at);
    if (end == std::u16string_view::npos) end = text.size();
    const std::u16string_view line = trim(text.substr(at, end - at));
    at = end + 1;
    if (line.empty() || line.front() == kComment) continue;
    if (line.front() == u'[') {
      const size_t close = line.find(u']');
      if (close == std::u16string_view::npos) continue;
      sections.push_back({std::u16string(trim(line.substr(1, close - 1))), {}});
      continue;
    }
    const size_t equals = line.find(u'=');
    if (equals == std::u16string_view::npos) continue;
    sections.back().entries.push_back({std::u16string(trim(line.substr(0, equals))),
                                       std::u16string(unquote(trim(line.substr(equals + 1))))});
  }
  return sections;
}

const IniSection* findIniSection(const std::vector<IniSection>& sections, std::u16string_view section) {
  for (const IniSection& candidate : sections)
    if (equalNoCase(candidate.name, section)) return &candidate;
  return nullptr;
}

const std::u16string* findIniValue(const std::vector<IniSection>& sections, std::u16string_view section,
                                   std::u16string_view key) {
  const IniSection* found = findIniSection(sections, section);
  if (!found) return nullptr;
  for (const IniEntry& entry : found->entries)
    if (equalNoCase(entry.key, key)) return &entry.value;
  return nullptr;
}

std::optional<std::string> readFileBytes(std::u16string_view path) {
  File file = File::openRead(path);
  if (!file) return std::nullopt;
  const int64_t size = file.size();
  if (size < 0) return std::nullopt;
  std::string bytes(static_cast<size_t>(size), '\0');
  if (size > 0 && !file.read(bytes.data(), bytes.size())) return std::nullopt;
  return bytes;
}

std::u16string decodeProfileBytes(std::string_view bytes) {
  std::u16string text;
  if (bytes.substr(0, kUtf16LeMark.size()) == kUtf16LeMark) {
    bytes.remove_prefix(kUtf16LeMark.size());
    text.reserve(bytes.size() / 2);
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
      text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                           (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    return text;
  }
  text.reserve(bytes.size());
  for (const char byte : bytes) {
    const auto b = static_cast<unsigned char>(byte);
    text.push_back(b >= 0x80 && b < 0xA0 ? kWindows1252High[b - 0x80u] : static_cast<char16_t>(b));
  }
  return text;
}

}  // namespace vindral::platform::posix
