// The private-profile reader through its neutral header: the same rules on every system.
#include <gtest/gtest.h>

#include "platform/profile.h"
#include "platform/text.h"
#include "support/TestSupport.h"

namespace vindral {
namespace {

using test::TempDir;

std::string narrow(std::u16string_view text) {
  return platform::utf16ToUtf8(text);
}

// Windows-1252 bytes: 0x80 is the euro sign, 0xE9 'é'.
constexpr char kAnsiProfile[] =
    "; a comment line\r\n"
    "top = before any section\r\n"
    "[Info]\r\n"
    "BuildId = 12345 \r\n"
    "buildid = second of two equal keys\r\n"
    "Quoted = \"  spaced  \"\r\n"
    "Single = 'x'\r\n"
    "Mismatch = \"x'\r\n"
    "Inner = a\"b\"c\r\n"
    "Semi = value ; not a comment\r\n"
    "Euro = \x80\xE9\r\n"
    "  ; Indented = a comment too\r\n"
    "NoEquals\r\n"
    "[ info ]\n"
    "Other = in the second section of that name\n"
    "[Empty]\r"
    "Blank =\r";

struct ProfileCase {
  std::u16string section;
  std::u16string key;
  std::u16string expected;  // "<fallback>" when the lookup falls back
};

const ProfileCase kProfileCases[] = {
    {u"Info", u"BuildId", u"12345"},
    {u"INFO", u"BUILDID", u"12345"},
    {u"Info", u"Quoted", u"  spaced  "},
    {u"Info", u"Single", u"x"},
    {u"Info", u"Mismatch", u"\"x'"},
    {u"Info", u"Inner", u"a\"b\"c"},
    {u"Info", u"Semi", u"value ; not a comment"},
    {u"Info", u"Euro", u"\u20AC\u00E9"},
    {u"Info", u"NoEquals", u"<fallback>"},
    {u"Info", u"Other", u"<fallback>"},  // only the first section of a name is read
    {u"", u"top", u"before any section"},
    {u"Empty", u"Blank", u""},
    {u"Missing", u"Key", u"<fallback>"},
};

TEST(ProfileReader, ReadsAnsiFilesByTheSystemReadersRules) {
  TempDir dir;
  const auto path = dir.write("ansi.ini", kAnsiProfile).u16string();
  for (const ProfileCase& c : kProfileCases)
    EXPECT_EQ(platform::readProfileString(c.section, c.key, u"<fallback>", 2048, path), c.expected)
        << narrow(c.section) << "/" << narrow(c.key);
}

TEST(ProfileReader, ReadsUtf16FilesWithAByteOrderMark) {
  TempDir dir;
  const std::u16string text = u"[S\u00C9CTION]\r\nKey = \u4E2D\u6587 \"q\"\r\nkey = later\r\n";
  std::string bytes = "\xFF\xFE";
  for (const char16_t unit : text) {
    bytes.push_back(static_cast<char>(unit & 0xFF));
    bytes.push_back(static_cast<char>(unit >> 8));
  }
  const auto path = dir.write("wide.ini", bytes).u16string();
  // Letters outside Basic Latin are not folded by every system's reader: the section's É is written alike.
  EXPECT_EQ(platform::readProfileString(u"s\u00C9ction", u"KEY", u"", 2048, path), u"\u4E2D\u6587 \"q\"");
}

TEST(ProfileReader, CutsToTheBufferAndReadsNumbers) {
  TempDir dir;
  const auto path = dir.write("numbers.ini",
                              "[N]\nlong=0123456789\nplain=42\nnegative= "
                              "-1\nsigned=+7x\nwords=abc\nempty=\nwraps=4294967297\n")
                        .u16string();
  EXPECT_EQ(platform::readProfileString(u"N", u"long", u"", 5, path), u"0123");
  EXPECT_EQ(platform::readProfileString(u"N", u"missing", u"fallback", 5, path), u"fall");
  EXPECT_EQ(platform::readProfileString(u"N", u"long", u"", 0, path), u"");
  EXPECT_EQ(platform::readProfileString(u"N", u"long", u"gone", 2048, dir.wide() + u"/none.ini"), u"gone");

  const std::pair<std::u16string, uint32_t> numbers[] = {
      {u"plain", 42}, {u"negative", 4294967295u}, {u"signed", 7}, {u"words", 0}, {u"empty", 99},
      {u"wraps", 1},  {u"missing", 99},
  };
  for (const auto& [key, expected] : numbers)
    EXPECT_EQ(platform::readProfileInt(u"N", key, 99, path), expected) << narrow(key);
  EXPECT_EQ(platform::readProfileInt(u"N", u"plain", 99, dir.wide() + u"/none.ini"), 99u);
}

}  // namespace
}  // namespace vindral
