#include <gtest/gtest.h>

#include <filesystem>
#include <thread>
#include <vector>

#include "ProductEnvTestSupport.h"
#include "productenv/AppData.h"

// The lookups that need no registry contents; those arranged in stand-in hive files are in
// AppDataHiveTest.cpp.
namespace vindral {
namespace {

using test::ScopedEnv;
using test::TempDir;
namespace fs = std::filesystem;

// An installation root holding the stand-in packaged-installation library.
struct PackagedInstallation {
  TempDir dir;
  PackagedInstallation() { fs::copy_file(VINDRAL_TEST_ARVIMP, dir.path() / test::moduleFile("arvimp")); }
};

// A packaged process whose registry holds no answer.
FolderSources packagedSources(const std::u16string& root) {
  FolderSources sources;
  sources.packaged = true;
  sources.installRoot = [root] { return root; };
  return sources;
}

TEST(PackagedAppData, ElseComesFromThePackagedInstallationLibrary) {
  PackagedInstallation install;
  AppDataFolders folders(packagedSources(install.dir.wide()));
  {
    const ScopedEnv none("ARVIMP_APPDATA", std::nullopt);
    EXPECT_EQ(folders.appDataFolder(), u"") << "a null answer leaves the folder unknown";
    EXPECT_TRUE(folders.packagedInstallationLoaded());
  }
  const ScopedEnv answer("ARVIMP_APPDATA", "/from/library");
  EXPECT_EQ(folders.appDataFolder(), u"/from/library") << "an empty folder is searched again";
  EXPECT_NE(folders.packagedInstallationProc("appDataPath"), nullptr);
  EXPECT_EQ(folders.packagedInstallationProc("noSuchExport"), nullptr);
}

TEST(PackagedAppData, ServesConcurrentFirstCallers) {
  PackagedInstallation install;
  const ScopedEnv answer("ARVIMP_APPDATA", "/from/library");
  AppDataFolders folders(packagedSources(install.dir.wide()));
  std::vector<std::u16string> seen(8);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < seen.size(); ++t)
    threads.emplace_back([&, t] { seen[t] = folders.appDataFolder(); });
  for (std::thread& thread : threads) thread.join();
  for (const std::u16string& folder : seen) EXPECT_EQ(folder, u"/from/library");
}

TEST(PackagedAppData, LoadsNoLibraryWithoutAnInstallation) {
  const ScopedEnv answer("ARVIMP_APPDATA", "/from/library");
  AppDataFolders folders(packagedSources(u""));
  EXPECT_EQ(folders.appDataFolder(), u"");
  EXPECT_FALSE(folders.packagedInstallationLoaded());

  TempDir empty;  // an installation without the library: loading fails and is tried again later
  AppDataFolders missing(packagedSources(empty.wide()));
  EXPECT_EQ(missing.packagedInstallationProc("appDataPath"), nullptr);
  fs::copy_file(VINDRAL_TEST_ARVIMP, empty.path() / test::moduleFile("arvimp"));
  EXPECT_NE(missing.packagedInstallationProc("appDataPath"), nullptr);
}

}  // namespace
}  // namespace vindral
