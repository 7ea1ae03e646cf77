// Questions about the process, its user and the system, through the neutral header.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/PlatformTestSupport.h"
#include "platform/path.h"
#include "platform/system.h"
#include "platform/text.h"
#include "support/TestSupport.h"

namespace vindral {
namespace {

std::u16string_view fileNameOf(std::u16string_view path) {
  size_t cut = path.size();
  while (cut > 0 && !platform::isSeparator(path[cut - 1])) --cut;
  return path.substr(cut);
}

TEST(System, KnowsItsExecutable) {
  const std::u16string path = platform::executablePath();
  EXPECT_FALSE(platform::isRelativePath(path)) << platform::utf16ToUtf8(path);
  EXPECT_TRUE(platform::pathExists(path));
  EXPECT_EQ(fileNameOf(path), platform::executableFileName(u"" VINDRAL_TEST_EXECUTABLE));
}

TEST(System, TellsWhetherAPathExists) {
  const test::TempDir dir;
  const std::filesystem::path folder = dir.path() / std::filesystem::path(u"with space \u00FC\u4E2D");
  std::filesystem::create_directory(folder);
  std::ofstream(folder / "file") << "x";
  EXPECT_TRUE(platform::pathExists(folder.u16string())) << "a folder";
  EXPECT_TRUE(platform::pathExists((folder / "file").u16string())) << "a file";
  EXPECT_FALSE(platform::pathExists((folder / "missing").u16string()));
  EXPECT_FALSE(platform::pathExists(u""));
  EXPECT_FALSE(platform::pathExists((folder / "file").u16string() + std::u16string(u"\0x", 2)))
      << "a zero unit cuts nothing short";
}

TEST(System, ExpandsTheProcesssEnvironment) {
  const test::ScopedVariable set(u"VINDRAL_TEST_SET", u"v\u00E4lue");
  const test::ScopedVariable unset(u"VINDRAL_TEST_UNSET", std::nullopt);
  const std::pair<std::u16string, std::u16string> cases[] = {
      {u"a%VINDRAL_TEST_SET%b", u"av\u00E4lueb"},
      {u"%VINDRAL_TEST_SET%%VINDRAL_TEST_SET%", u"v\u00E4luev\u00E4lue"},
      {u"%VINDRAL_TEST_UNSET%", u"%VINDRAL_TEST_UNSET%"},
      {u"50% off", u"50% off"},
      {u"%%", u"%%"},
      {u"", u""},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(platform::expandEnvironment(text), expected) << platform::utf16ToUtf8(text);
    // A thread that impersonates nobody runs as the process's user, in the process's environment.
    EXPECT_EQ(platform::expandEnvironmentForThreadUser(text), expected) << platform::utf16ToUtf8(text);
  }
  // Whether the closing '%' of an unset reference may open the next one is the system's rule.
  const auto joined = platform::expandEnvironment(u"%VINDRAL_TEST_UNSET%VINDRAL_TEST_SET%");
  EXPECT_TRUE(joined == u"%VINDRAL_TEST_UNSETv\u00E4lue" ||
              joined == u"%VINDRAL_TEST_UNSET%VINDRAL_TEST_SET%")
      << platform::utf16ToUtf8(joined.value_or(u"(nothing)"));
}

TEST(System, GivesTheUsersSpecialFolders) {
  for (const int folder : {26, 28, 40}) {  // roaming and local application data, the user's profile
    const std::u16string path = platform::shellFolder(folder);
    EXPECT_FALSE(path.empty()) << folder;
    EXPECT_FALSE(platform::isRelativePath(path)) << folder << ": " << platform::utf16ToUtf8(path);
  }
  EXPECT_EQ(platform::shellFolder(17), u"") << "a folder that is no place in the file system";
}

// What a test machine is: not a package, not an old system, a process of the desktop's own user. The paths
// that other machines take are tested over their inputs where the system has them.
TEST(System, ATestMachineIsNoPackageNoOldSystemAndRunsAsTheDesktopsUser) {
  EXPECT_FALSE(platform::processIsPackaged());
  EXPECT_FALSE(platform::systemOlderThanWindows6());
  const platform::InteractiveUserScope scope;
  EXPECT_FALSE(scope.started());
}

TEST(System, FindsNoVersionInAFileWithoutOne) {
  const test::TempDir dir;
  EXPECT_EQ(platform::fileVersion(dir.write("plain.txt", "no version here").u16string()), std::nullopt);
  EXPECT_EQ(platform::fileVersion((dir.path() / "missing").u16string()), std::nullopt);
  EXPECT_EQ(platform::fileVersion(platform::executablePath()), std::nullopt)
      << "the test program carries no version resource";
}

}  // namespace
}  // namespace vindral
