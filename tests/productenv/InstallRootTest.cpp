#include <gtest/gtest.h>

#include <filesystem>

#include "ProductEnvTestSupport.h"
#include "productenv/InstallRoot.h"

namespace vindral {
namespace {

using test::TempDir;
namespace fs = std::filesystem;

const std::string kProductKey = "[Software\\Brantelo\\Deskra\\6.0\\Common]\n";
const std::string kUninstallKey =
    "[Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Brantelo Deskra]\n";

struct RootCase {
  const char* what;
  std::string executable;  // below the temporary folder
  std::string userHive;
  std::string machineHive;
  std::string fileVersion;
  std::string expected;  // below the temporary folder; empty: no root
};

// Folders that exist: app/ (with the marker library), registered/, located/, launch/6.1.2.3/ostrel6/,
// launch/ostrel6/.
const RootCase kRootCases[] = {
    {"the marker library beside the executable wins over the registry", "app/host",
     kProductKey + "InstallRoot = sz:@/registered\n", "", "", "app"},
    {"the registry's root gets the product sub-folder", "bin/host",
     kProductKey + "InstallRoot = sz:@/registered\n", "", "", "registered/ostrel6"},
    {"a root that does not exist gives way to the uninstall key's", "bin/host",
     kProductKey + "InstallRoot = sz:@/missing\n" + kUninstallKey + "LocationRoot = sz:@/located\n", "", "",
     "located/ostrel6"},
    {"an empty user value gives way to the machine's", "bin/host", kProductKey + "InstallRoot = sz:\n",
     kProductKey + "InstallRoot = sz:@/registered\n", "", "registered/ostrel6"},
    {"a value of another type counts as missing", "bin/host", kProductKey + "InstallRoot = dword:1\n",
     kUninstallKey + "LocationRoot = dword:2\n", "", ""},
    {"the launcher's versioned folder", "launch/qellaunch", "", "", "6.1.2.3", "launch/6.1.2.3/ostrel6"},
    {"a launcher version without its folder", "launch/qellaunch", "", "", "9.9.9.9", ""},
    {"the launcher's name in other letter case", "launch/QelLaunch", "", "", "6.1.2.3", ""},
    {"a launcher without a file version", "launch/qellaunch", "", "", "", ""},
    {"nothing at all", "bin/host", "", "", "", ""},
};

std::string withRoot(std::string text, const fs::path& root) {
  for (size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, root.string());
  return text;
}

TEST(InstallRoot, IsSearchedBesideTheExecutableThenInTheRegistryThenByTheLauncher) {
  TempDir dir;
  dir.write("app/libqel.so", "");
  fs::create_directories(dir.path() / "registered");
  fs::create_directories(dir.path() / "located");
  fs::create_directories(dir.path() / "launch/6.1.2.3/ostrel6");
  fs::create_directories(dir.path() / "launch/ostrel6");  // what an empty version would name
  for (const RootCase& c : kRootCases) {
    InstallSources sources;
    sources.executablePath = (dir.path() / c.executable).u16string();
    sources.userHive = test::writeHive(dir, "user.ini", withRoot(c.userHive, dir.path()));
    sources.machineHive = test::writeHive(dir, "machine.ini", withRoot(c.machineHive, dir.path()));
    sources.fileVersion = [&](std::u16string_view) { return platform::utf8ToUtf16(c.fileVersion); };
    const std::u16string expected = c.expected.empty() ? u"" : (dir.path() / c.expected).u16string();
    EXPECT_EQ(findInstallRoot(sources), expected) << c.what;
  }
}

TEST(InstallRoot, LooksNowhereWithoutTheExecutablesFolder) {
  InstallSources sources;
  sources.fileVersion = [](std::u16string_view) -> std::u16string { return u"1.0.0.0"; };
  EXPECT_EQ(findInstallRoot(sources), u"");
}

TEST(InstallRoot, OfThisProcessComesFromTheUsersRegistryFile) {
  TempDir dir;
  fs::create_directories(dir.path() / "suite");
  dir.write("config/vindral/registry.ini",
            kProductKey + "InstallRoot = sz:" + (dir.path() / "suite").string() + "\n");
  const test::ScopedEnv config("XDG_CONFIG_HOME", (dir.path() / "config").string());
  EXPECT_EQ(getInstallRoot(), (dir.path() / "suite" / "ostrel6").u16string());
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
