// The user's roaming application-data folder, found carefully in processes that are not the interactive
// user's own (services, elevated or packaged processes), and the special-folder lookups behind it.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/module.h"
#include "platform/registry.h"

namespace vindral {

/// Shell numbers of the special folders that the registry table knows.
inline constexpr int kFolderRoamingAppData = 26;
inline constexpr int kFolderDocuments = 5;
inline constexpr int kFolderDesktop = 16;
inline constexpr int kFolderProfile = 40;
inline constexpr int kFolderLocalAppData = 28;
inline constexpr int kFolderPrograms = 2;
inline constexpr int kFolderPublicDocuments = 46;
inline constexpr int kFolderCommonAppData = 35;
inline constexpr int kFolderCommonProgramFiles = 43;
inline constexpr int kFolderProgramFiles = 38;

/// The maker's folder below the application-data folder.
inline constexpr std::u16string_view kMakerFolder = u"Brantelo";

/// What the folder lookups read, given at construction.
struct FolderSources {
  bool packaged = false;  ///< whether the process runs from an application package
  /// The interactive user's, which the table's rows of the current user are read from too: the process's
  /// own view of the current user stays the process's user's while a thread impersonates someone.
  platform::RegistryHive userHive;
  platform::RegistryHive machineHive;  ///< the machine's
  /// Whether the system is older than Windows 6.0, which keeps the common application data elsewhere.
  bool olderThanWindows6 = false;
  /// Whether special folders come from the registry table rather than the shell; asked at every lookup.
  std::function<bool()> foldersFromRegistry;
  /// The installation root, asked once, at the first use of the packaged-installation library.
  std::function<std::u16string()> installRoot;
  std::chrono::milliseconds retryDelay{100};  ///< between two tries of a registry lookup
};

/// The lookups over one set of sources, with their caches. Thread-safe: first calls from several threads
/// are served one at a time. The packaged-installation library, once loaded, is freed on destruction.
class AppDataFolders {
 public:
  explicit AppDataFolders(FolderSources sources);
  AppDataFolders(const AppDataFolders&) = delete;
  AppDataFolders& operator=(const AppDataFolders&) = delete;

  /// The roaming application-data folder: the packaged one in a packaged process, else the special folder.
  /// The first non-empty answer is kept; an empty one is searched again at the next call.
  std::u16string appDataFolder();
  /// The packaged installation's folder: the registry's uwp "Appdata" value, else the packaged-installation
  /// library's answer. The first non-empty answer is kept.
  std::u16string packagedAppDataFolder();
  /// The export `name` of the packaged-installation library (loaded at the first call that needs it; a
  /// failed load is tried again later), or null. Answers, null ones too, are kept once the library is loaded.
  void* packagedInstallationProc(const std::string& name);
  /// Special folder `csidl` as the interactive user: through the registry table when the sources say so,
  /// else through the shell; empty when it cannot be found.
  std::u16string specialFolder(int csidl);
  /// Special folder `csidl` from the registry table, its environment references expanded in the environment
  /// of the user that the calling thread runs as; up to `tries`
  /// tries `retryDelay` apart (also after the last). False, with `destination` unchanged, for a folder
  /// outside the table, when no try finds a non-empty value, or when the expansion fails or does not fit
  /// `capacity` units with a terminating zero.
  bool readSpecialFolderFromRegistry(int csidl, std::u16string& destination, size_t capacity, int tries);
  /// Whether the packaged-installation library has been loaded.
  bool packagedInstallationLoaded() const;

 private:
  FolderSources m_sources;
  std::mutex m_appDataMutex;
  std::u16string m_appData;
  std::mutex m_packagedMutex;
  std::u16string m_packagedAppData;
  mutable std::mutex m_libraryMutex;
  bool m_libraryPathKnown = false;
  std::u16string m_libraryPath;
  platform::Module m_library;
  std::map<std::string, void*> m_procs;
};

/// The sources of the process: isPackagedProcess, its hives, the system's age, the product configuration
/// switch "Support/GetWinSpecialFoldersFromReg", getInstallRoot.
FolderSources processFolderSources();
/// The process's lookups, made at the first call. Thread-safe.
AppDataFolders& processAppDataFolders();

/// The process's roaming application-data folder, and the maker's folder below it (which is the bare
/// separator and maker name while the former is empty). These four answer empty (or null) when memory runs
/// out.
std::u16string getAppDataFolder() noexcept;
std::u16string getMakerAppDataFolder() noexcept;
std::u16string getSpecialFolder(int csidl) noexcept;
void* getArvimpProc(const std::string& name) noexcept;

/// Decided at the first call and kept; thread-safe.
bool isPackagedProcess();
/// Whether the leak-detector module "vld_x86" is loaded in the process; decided at the first call and kept.
bool isLeakDetectorLoaded();

}  // namespace vindral
