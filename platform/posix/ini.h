// The INI text form shared by the private-profile reader and the registry files of this platform.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vindral::platform::posix {

struct IniEntry {
  std::u16string key;
  std::u16string value;  ///< trimmed, outer quotes removed
};

struct IniSection {
  std::u16string name;
  std::vector<IniEntry> entries;
};

/// The sections of INI text, in file order; see platform/profile.h for the rules.
std::vector<IniSection> parseIni(std::u16string_view text);

/// Whether two names are equal without regard to the letter case of Basic Latin and Latin-1 letters.
bool equalNoCase(std::u16string_view a, std::u16string_view b);

/// The first section called `section` (letter case aside); null when there is none.
const IniSection* findIniSection(const std::vector<IniSection>& sections, std::u16string_view section);

/// The value of `key` in the first section called `section` (letter case aside), the first such key of that
/// section; null when either is missing.
const std::u16string* findIniValue(const std::vector<IniSection>& sections, std::u16string_view section,
                                   std::u16string_view key);

/// The whole file at `path` as bytes; nothing when it cannot be opened or read.
std::optional<std::string> readFileBytes(std::u16string_view path);

/// Profile bytes as text: UTF-16LE after its byte-order mark, else Windows-1252.
std::u16string decodeProfileBytes(std::string_view bytes);

}  // namespace vindral::platform::posix
