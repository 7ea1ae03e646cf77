#include <gtest/gtest.h>

#include <filesystem>

#include "InstallRootCases.h"
#include "ProductEnvTestSupport.h"
#include "productenv/InstallRoot.h"

namespace vindral {
namespace {

using test::TempDir;
namespace fs = std::filesystem;

// The cases that need no registry contents; those in stand-in hive files are in InstallRootHiveTest.cpp.
const test::RootCase kRootCases[] = {
    {"the marker library beside the executable", "app", "host", "", "", "", "app"},
    {"the launcher's versioned folder", "launch", "qellaunch", "", "", "6.1.2.3", "launch/6.1.2.3/ostrel6"},
    {"a launcher version without its folder", "launch", "qellaunch", "", "", "9.9.9.9", ""},
    {"the launcher's name in other letter case", "launch", "QelLaunch", "", "", "6.1.2.3", ""},
    {"a launcher without a file version", "launch", "qellaunch", "", "", "", ""},
    {"nothing at all", "bin", "host", "", "", "", ""},
};

TEST(InstallRoot, IsSearchedBesideTheExecutableThenByTheLauncher) {
  test::checkRootCases(kRootCases);
}

TEST(InstallRoot, LooksNowhereWithoutTheExecutablesFolder) {
  InstallSources sources;
  sources.fileVersion = [](std::u16string_view) -> std::u16string { return u"1.0.0.0"; };
  EXPECT_EQ(findInstallRoot(sources), u"");
}

TEST(SetupConfig, GivesTheBuildIdAndTheVersion) {
  TempDir dir;
  dir.write("full/cfgs/setup.cfg",
            "[Info]\nBuildId = "
            "B-2026.12\n[Version]\nMajorVersion=6\nFirstVersion=0\nSecondVersion=12\nVersion=345\n");
  dir.write("partial/cfgs/setup.cfg",
            "[Info]\nBuildId = " + std::string(300, 'b') + "\n[version]\nVersion=7\n");
  dir.write("noversion/cfgs/setup.cfg", "[Info]\n");
  const struct {
    const char* root;
    std::u16string buildId;
    std::u16string version;
  } cases[] = {
      {"full", u"B-2026.12", u"6.0.12.345"},
      {"partial", std::u16string(259, u'b'), u"0.0.0.7"},
      {"noversion", u"", u"0.0.0.0"},
      {"absent", u"", u"0.0.0.0"},
  };
  for (const auto& c : cases) {
    const std::u16string root = (dir.path() / c.root).u16string();
    EXPECT_EQ(readSetupBuildId(root), c.buildId) << c.root;
    EXPECT_EQ(readSetupVersion(root), c.version) << c.root;
  }
  EXPECT_EQ(setupConfigPath(u""), u"") << "nothing is read without an installation";
  EXPECT_EQ(readSetupVersion(u""), u"0.0.0.0");
}

TEST(ExecutableFolder, IsThePathUpToItsLastSeparatorOfEitherKind) {
  EXPECT_EQ(executableFolder(u"/opt/suite/host"), u"/opt/suite");
  EXPECT_EQ(executableFolder(u"C:\\suite\\host.exe"), u"C:\\suite");
  EXPECT_EQ(executableFolder(u"host"), u"host");
}

}  // namespace
}  // namespace vindral
