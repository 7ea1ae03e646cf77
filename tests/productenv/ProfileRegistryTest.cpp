#include <gtest/gtest.h>

#include "ProductEnvTestSupport.h"
#include "platform/registry.h"
#include "productenv/Registry.h"

namespace vindral {
namespace {

using test::ScopedEnv;
using test::TempDir;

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
