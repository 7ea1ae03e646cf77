#include <gtest/gtest.h>

#include "ProductEnvTestSupport.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "productenv/Registry.h"

namespace vindral {
namespace {

using test::ScopedEnv;
using test::TempDir;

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
    {u"Info", u"; Indented", u"<fallback>"},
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
        << test::narrow(c.section) << "/" << test::narrow(c.key);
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
  EXPECT_EQ(platform::readProfileString(u"s\u00E9ction", u"KEY", u"", 2048, path), u"\u4E2D\u6587 \"q\"");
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
    EXPECT_EQ(platform::readProfileInt(u"N", key, 99, path), expected) << test::narrow(key);
  EXPECT_EQ(platform::readProfileInt(u"N", u"plain", 99, dir.wide() + u"/none.ini"), 99u);
}

constexpr char kHive[] =
    "[Software\\Brantelo\\Deskra\\6.0\\Common]\n"
    "InstallRoot = sz:/opt/deskra\n"
    "Expanding = expand_sz:%HOME%/deskra\n"
    "Number = dword:17\n"
    "Untyped = /opt/untyped\n"
    "Quoted = sz:\"  kept  \"\n"
    "Empty = sz:\n"
    "installroot = sz:second\n";

TEST(RegistryFiles, KeepValueTypesSoThatOtherTypesCountAsMissing) {
  TempDir dir;
  const auto hive = test::writeHive(dir, "hive.ini", std::string("\xEF\xBB\xBF") + kHive);
  ASSERT_TRUE(hive);
  const std::u16string key = u"software\\BRANTELO\\Deskra\\6.0\\Common";
  const std::pair<std::u16string, std::optional<std::u16string>> cases[] = {
      {u"InstallRoot", u"/opt/deskra"}, {u"EXPANDING", u"%HOME%/deskra"}, {u"Number", std::nullopt},
      {u"Untyped", std::nullopt},       {u"Quoted", u"  kept  "},         {u"Empty", u""},
      {u"Missing", std::nullopt},
  };
  for (const auto& [name, expected] : cases)
    EXPECT_EQ(readRegistryString(hive, key, name, kRegistryTextCapacity), expected) << test::narrow(name);
  EXPECT_EQ(readRegistryString(hive, u"Software\\Other", u"InstallRoot", kRegistryTextCapacity),
            std::nullopt);

  const auto number = hive.openKey(key, platform::RegistryView::Default)->query(u"Number");
  ASSERT_TRUE(number);
  EXPECT_EQ(number->type, platform::RegistryValueType::Dword);
  EXPECT_EQ(number->data, (std::vector<unsigned char>{17, 0, 0, 0}));
  EXPECT_FALSE(platform::RegistryHive::loadFile(dir.wide() + u"/none.ini"));
}

TEST(RegistryFiles, TextMustFitItsBufferWithItsZero) {
  TempDir dir;
  const std::string fits(kRegistryTextCapacity - 1, 'a');
  const auto hive =
      test::writeHive(dir, "hive.ini", "[K]\nfits = sz:" + fits + "\nlonger = sz:" + fits + "a\n");
  EXPECT_EQ(readRegistryString(hive, u"K", u"fits", kRegistryTextCapacity)->size(), fits.size());
  EXPECT_EQ(readRegistryString(hive, u"K", u"longer", kRegistryTextCapacity), std::nullopt);
}

TEST(RegistryFiles, FindTheUsersHiveBelowTheConfigurationFolder) {
  TempDir dir;
  dir.write("xdg/vindral/registry.ini", "[K]\nv = sz:from xdg\n");
  dir.write("home/.config/vindral/registry.ini", "[K]\nv = sz:from home\n");
  const ScopedEnv home("HOME", (dir.path() / "home").string());
  {
    const ScopedEnv xdg("XDG_CONFIG_HOME", (dir.path() / "xdg").string());
    EXPECT_EQ(readRegistryString(platform::RegistryHive::currentUser(), u"K", u"v", 260), u"from xdg");
  }
  for (const std::optional<std::string>& unusable :
       {std::optional<std::string>(), std::optional<std::string>("rel")}) {
    const ScopedEnv xdg("XDG_CONFIG_HOME", unusable);
    EXPECT_EQ(readRegistryString(platform::RegistryHive::currentUser(), u"K", u"v", 260), u"from home");
  }
}

TEST(RegistryFiles, ReadTheUserThenTheMachine) {
  TempDir dir;
  const auto user = test::writeHive(dir, "user.ini", "[K]\nempty = sz:\nboth = sz:user\nnumber = dword:1\n");
  const auto machine = test::writeHive(dir, "machine.ini",
                                       "[K]\nempty = sz:machine\nboth = sz:machine\nnumber = sz:machine\n");
  EXPECT_EQ(readUserThenMachineValue(user, machine, u"K", u"empty"), u"machine");
  EXPECT_EQ(readUserThenMachineValue(user, machine, u"K", u"both"), u"user");
  EXPECT_EQ(readUserThenMachineValue(user, machine, u"K", u"number"), u"machine");
  EXPECT_EQ(readUserThenMachineValue(platform::RegistryHive(), machine, u"K", u"both"), u"machine");
  EXPECT_EQ(readUserThenMachineValue(user, machine, u"K", u"none"), u"");
}

}  // namespace
}  // namespace vindral
