#include <gtest/gtest.h>

#include <filesystem>
#include <thread>
#include <vector>

#include "ProductEnvTestSupport.h"
#include "productenv/AppData.h"

namespace vindral {
namespace {

using test::ScopedEnv;
using test::TempDir;
namespace fs = std::filesystem;

const std::string kUwpKey = "[Software\\Brantelo\\Deskra\\6.0\\Common\\uwp]\n";
const std::string kShellFolders =
    "[Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders]\n";

// An installation root holding the stand-in packaged-installation library.
struct PackagedInstallation {
  TempDir dir;
  PackagedInstallation() { fs::copy_file(VINDRAL_TEST_ARVIMP, dir.path() / "libarvimp.so"); }
};

FolderSources packagedSources(const TempDir& hives, const std::string& userHive, std::u16string root) {
  FolderSources sources;
  sources.packaged = true;
  sources.userHive = test::writeHive(hives, "user.ini", userHive);
  sources.machineHive = test::writeHive(hives, "machine.ini", "");
  sources.installRoot = [root] { return root; };
  return sources;
}

TEST(PackagedAppData, ComesFromTheRegistryWithoutLoadingTheLibrary) {
  PackagedInstallation install;
  TempDir hives;
  const ScopedEnv answer("ARVIMP_APPDATA", "/from/library");
  AppDataFolders folders(
      packagedSources(hives, kUwpKey + "Appdata = sz:/from/registry\n", install.dir.wide()));
  EXPECT_EQ(folders.appDataFolder(), u"/from/registry");
  EXPECT_FALSE(folders.packagedInstallationLoaded());
}

TEST(PackagedAppData, ElseComesFromThePackagedInstallationLibrary) {
  PackagedInstallation install;
  TempDir hives;
  AppDataFolders folders(packagedSources(hives, "", install.dir.wide()));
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
  TempDir hives;
  const ScopedEnv answer("ARVIMP_APPDATA", "/from/library");
  AppDataFolders folders(packagedSources(hives, "", install.dir.wide()));
  std::vector<std::u16string> seen(8);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < seen.size(); ++t)
    threads.emplace_back([&, t] { seen[t] = folders.appDataFolder(); });
  for (std::thread& thread : threads) thread.join();
  for (const std::u16string& folder : seen) EXPECT_EQ(folder, u"/from/library");
}

TEST(PackagedAppData, LoadsNoLibraryWithoutAnInstallation) {
  TempDir hives;
  const ScopedEnv answer("ARVIMP_APPDATA", "/from/library");
  AppDataFolders folders(packagedSources(hives, "", u""));
  EXPECT_EQ(folders.appDataFolder(), u"");
  EXPECT_FALSE(folders.packagedInstallationLoaded());

  TempDir empty;  // an installation without the library: loading fails and is tried again later
  AppDataFolders missing(packagedSources(hives, "", empty.wide()));
  EXPECT_EQ(missing.packagedInstallationProc("appDataPath"), nullptr);
  fs::copy_file(VINDRAL_TEST_ARVIMP, empty.path() / "libarvimp.so");
  EXPECT_NE(missing.packagedInstallationProc("appDataPath"), nullptr);
}

FolderSources tableSources(const TempDir& hives, const std::string& currentUser, bool fromRegistry) {
  FolderSources sources;
  sources.userHive = test::writeHive(hives, "current.ini", currentUser);
  sources.machineHive = test::writeHive(hives, "machine.ini", "");
  sources.foldersFromRegistry = [fromRegistry] { return fromRegistry; };
  sources.retryDelay = std::chrono::milliseconds(1);
  return sources;
}

TEST(SpecialFolders, ComeFromTheShellUnlessTheConfigurationAsksForTheRegistry) {
  TempDir hives;
  const ScopedEnv data("XDG_DATA_HOME", "/shell/data");
  AppDataFolders shell(tableSources(hives, kShellFolders + "AppData = sz:/registry/data\n", false));
  EXPECT_EQ(shell.appDataFolder(), u"/shell/data");
  AppDataFolders table(tableSources(hives, kShellFolders + "AppData = sz:/registry/data\n", true));
  EXPECT_EQ(table.appDataFolder(), u"/registry/data");
}

TEST(SpecialFolders, FromTheRegistryAreRetriedAndSearchedAgainLater) {
  TempDir hives;
  AppDataFolders folders(tableSources(hives, kShellFolders, true));
  EXPECT_EQ(folders.appDataFolder(), u"");
  hives.write("current.ini", kShellFolders + "AppData = expand_sz:%VINDRAL_TEST_PROFILE%/Roaming\n");
  const ScopedEnv profile("VINDRAL_TEST_PROFILE", "/home/someone");
  EXPECT_EQ(folders.appDataFolder(), u"/home/someone/Roaming");
  hives.write("current.ini", kShellFolders + "AppData = sz:/changed\n");
  EXPECT_EQ(folders.appDataFolder(), u"/home/someone/Roaming") << "a folder found is kept";
}

TEST(SpecialFolders, FromTheRegistryFailWhenTheyCannotBeFoundOrDoNotFit) {
  TempDir hives;
  const ScopedEnv profile("USERPROFILE", "/home/profile");
  const ScopedEnv longer("VINDRAL_TEST_LONG", std::string(200, 'l'));
  AppDataFolders folders(tableSources(hives,
                                      kShellFolders + "AppData = expand_sz:/" + std::string(100, 'a') +
                                          "/%VINDRAL_TEST_LONG%\n" +
                                          "Personal = sz:%USERPROFILE%\\Documents\nDesktop = dword:1\n",
                                      true));
  std::u16string folder = u"unchanged";
  EXPECT_FALSE(folders.readSpecialFolderFromRegistry(kFolderRoamingAppData, folder, 260, 3))
      << "an expansion that does not fit";
  EXPECT_FALSE(folders.readSpecialFolderFromRegistry(kFolderDesktop, folder, 260, 2)) << "another type";
  EXPECT_FALSE(folders.readSpecialFolderFromRegistry(7, folder, 260, 1000000))
      << "outside the table, at once";
  EXPECT_EQ(folder, u"unchanged");
  EXPECT_TRUE(folders.readSpecialFolderFromRegistry(kFolderDocuments, folder, 260, 1));
  EXPECT_EQ(folder, u"/home/profile\\Documents") << "references are expanded in plain strings too";
  EXPECT_TRUE(folders.readSpecialFolderFromRegistry(kFolderProfile, folder, 260, 1));
  EXPECT_EQ(folder, u"/home/profile") << "the literal row";
  EXPECT_FALSE(folders.readSpecialFolderFromRegistry(kFolderProfile, folder, 10, 1));
}

TEST(SpecialFolders, OfAnOldSystemKeepTheCommonApplicationDataWithTheShellFolders) {
  TempDir hives;
  FolderSources sources = tableSources(hives, "", true);
  sources.machineHive = test::writeHive(
      hives, "machine.ini",
      "[SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList]\nProgramData = sz:/profile/list\n" +
          kShellFolders + "Common AppData = sz:/shell/folders\n");
  std::u16string folder;
  EXPECT_TRUE(AppDataFolders(sources).readSpecialFolderFromRegistry(kFolderCommonAppData, folder, 260, 1));
  EXPECT_EQ(folder, u"/profile/list");
  sources.olderThanWindows6 = true;
  EXPECT_TRUE(AppDataFolders(sources).readSpecialFolderFromRegistry(kFolderCommonAppData, folder, 260, 1));
  EXPECT_EQ(folder, u"/shell/folders");
}

TEST(AppDataFolder, OfThisProcessIsTheShellsAndTheMakersFolderIsBelowIt) {
  TempDir dir;
  const ScopedEnv config("XDG_CONFIG_HOME", (dir.path() / "config").string());
  const ScopedEnv data("XDG_DATA_HOME", (dir.path() / "data").string());
  EXPECT_FALSE(isPackagedProcess());
  EXPECT_FALSE(isLeakDetectorLoaded());
  EXPECT_EQ(getAppDataFolder(), (dir.path() / "data").u16string());
  EXPECT_EQ(getMakerAppDataFolder(), (dir.path() / "data" / "Brantelo").u16string());
  EXPECT_EQ(getArvimpProc("appDataPath"), nullptr) << "no installation, no library";
}

}  // namespace
}  // namespace vindral
