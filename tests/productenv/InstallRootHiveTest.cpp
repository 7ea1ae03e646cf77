#include <gtest/gtest.h>

#include <filesystem>

#include "InstallRootCases.h"
#include "ProductEnvTestSupport.h"
#include "productenv/InstallRoot.h"

// The searches whose registry contents are arranged in stand-in hive files, which exist only where there is
// no registry.
namespace vindral {
namespace {

using test::kProductKey;
using test::kUninstallKey;
using test::TempDir;
namespace fs = std::filesystem;

const test::RootCase kRootCases[] = {
    {"the marker library beside the executable wins over the registry", "app", "host",
     kProductKey + "InstallRoot = sz:@/registered\n", "", "", "app"},
    {"the registry's root gets the product sub-folder", "bin", "host",
     kProductKey + "InstallRoot = sz:@/registered\n", "", "", "registered/ostrel6"},
    {"a root that does not exist gives way to the uninstall key's", "bin", "host",
     kProductKey + "InstallRoot = sz:@/missing\n" + kUninstallKey + "LocationRoot = sz:@/located\n", "", "",
     "located/ostrel6"},
    {"an empty user value gives way to the machine's", "bin", "host", kProductKey + "InstallRoot = sz:\n",
     kProductKey + "InstallRoot = sz:@/registered\n", "", "registered/ostrel6"},
    {"a value of another type counts as missing", "bin", "host", kProductKey + "InstallRoot = dword:1\n",
     kUninstallKey + "LocationRoot = dword:2\n", "", ""},
};

TEST(InstallRoot, IsSearchedInTheRegistryAfterTheMarkerLibrary) {
  test::checkRootCases(kRootCases);
}

TEST(InstallRoot, OfThisProcessComesFromTheUsersRegistryFile) {
  TempDir dir;
  fs::create_directories(dir.path() / "suite");
  dir.write("config/vindral/registry.ini",
            kProductKey + "InstallRoot = sz:" + (dir.path() / "suite").string() + "\n");
  const test::ScopedEnv config("XDG_CONFIG_HOME", (dir.path() / "config").string());
  EXPECT_EQ(getInstallRoot(), (dir.path() / "suite" / "ostrel6").u16string());
}

}  // namespace
}  // namespace vindral
