#include "platform/codepage.h"

#include <array>
#include <cstdint>

namespace vindral::platform {

namespace {

// Windows-1252 from 0x80 to 0x9F; 0 where the code page leaves the byte undefined. The bytes below 0x80 are
// ASCII and those from 0xA0 on equal their Latin-1 code points.
constexpr std::array<char16_t, 32> kHighControlRow = {
    u'\u20AC', 0,         u'\u201A', u'\u0192', u'\u201E', u'\u2026', u'\u2020', u'\u2021',
    u'\u02C6', u'\u2030', u'\u0160', u'\u2039', u'\u0152', 0,         u'\u017D', 0,
    0,         u'\u2018', u'\u2019', u'\u201C', u'\u201D', u'\u2022', u'\u2013', u'\u2014',
    u'\u02DC', u'\u2122', u'\u0161', u'\u203A', u'\u0153', 0,         u'\u017E', u'\u0178'};

constexpr char16_t kRowStart = 0x80;
constexpr char16_t kLatin1Start = 0xA0;
constexpr char16_t kLatin1End = 0xFF;

char toWindows1252(char16_t unit) {
  if (unit < kRowStart || (unit >= kLatin1Start && unit <= kLatin1End)) return static_cast<char>(unit);
  for (size_t i = 0; i < kHighControlRow.size(); ++i)
    if (kHighControlRow[i] != 0 && kHighControlRow[i] == unit) return static_cast<char>(kRowStart + i);
  return kUnmappableCharacter;
}

bool isHighSurrogate(char16_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}
bool isLowSurrogate(char16_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

}  // namespace

std::string toAnsiCodePage(std::u16string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // A character beyond the basic plane is one character, never in the code page.
    if (isHighSurrogate(text[i]) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
      bytes += kUnmappableCharacter;
      ++i;
      continue;
    }
    bytes += toWindows1252(text[i]);
  }
  return bytes;
}

}  // namespace vindral::platform
