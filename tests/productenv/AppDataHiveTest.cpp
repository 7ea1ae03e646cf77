#include <gtest/gtest.h>

#include <filesystem>

#include "ProductEnvTestSupport.h"
#include "productenv/AppData.h"

// The lookups whose registry contents are arranged in stand-in hive files and whose shell folders come from
// the XDG variables: both exist only where there is no registry.
namespace vindral {
namespace {

using test::ScopedEnv;
using test::TempDir;
namespace fs = std::filesystem;

const std::string kUwpKey = "[Software\\Brantelo\\Deskra\\6.0\\Common\\uwp]\n";
const std::string kShellFolders =
    "[Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders]\n";

TEST(PackagedAppData, ComesFromTheRegistryWithoutLoadingTheLibrary) {
  TempDir install, hives;
  fs::copy_file(VINDRAL_TEST_ARVIMP, install.path() / "libarvimp.so");
  const ScopedEnv answer("ARVIMP_APPDATA", "/from/library");
  FolderSources sources;
  sources.packaged = true;
  sources.userHive = test::writeHive(hives, "user.ini", kUwpKey + "Appdata = sz:/from/registry\n");
  sources.machineHive = test::writeHive(hives, "machine.ini", "");
  sources.installRoot = [root = install.wide()] { return root; };
  AppDataFolders folders(std::move(sources));
  EXPECT_EQ(folders.appDataFolder(), u"/from/registry");
  EXPECT_FALSE(folders.packagedInstallationLoaded());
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
