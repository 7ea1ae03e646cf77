/*
 * Answers where the user's and the machine's folders are, from package data, the registry or the
 * shell. The free functions at the end go through one process-wide AppDataFolders, made at first
 * use, and turn exceptions into empty or null answers. The roaming folder, the packaged folder and
 * the library's exports are cached, each behind its own mutex, while other special folders are
 * looked up anew at each call. Nested calls take the mutexes in one order, roaming folder, then
 * packaged folder, then library; a new call path in the opposite order could deadlock.
 */
#include "productenv/AppData.h"

#include <optional>
#include <thread>

#include "platform/system.h"
#include "productenv/InstallRoot.h"
#include "productenv/PackagedInstallation.h"
#include "productenv/ProductConfig.h"
#include "productenv/Registry.h"

namespace vindral {

namespace {

constexpr std::u16string_view kPackagedKey = u"Software\\Brantelo\\Deskra\\6.0\\Common\\uwp";
constexpr std::u16string_view kPackagedValue = u"Appdata";
constexpr std::u16string_view kPackagedInstallationModule = u"arvimp";
constexpr std::u16string_view kLeakDetectorModule = u"vld_x86";
constexpr std::u16string_view kFoldersFromRegistrySwitch = u"Support/GetWinSpecialFoldersFromReg";
// Counts the terminating zero, so the longest folder accepted from the registry table has 259
// units.
constexpr size_t kFolderCapacity = 260;
constexpr int kFolderTries = 10;

constexpr std::u16string_view kShellFolders =
    u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
constexpr std::u16string_view kProfileList = u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList";
constexpr std::u16string_view kCurrentVersion = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
// Differs from kShellFolders only in the case of the first word, which the registry ignores.
constexpr std::u16string_view kMachineShellFolders =
    u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";

// Lets the table be a compile-time constant: a row only says which hive it means, and the open
// hive is picked from the sources at lookup.
enum class TableHive { CurrentUser, Machine };

// A row names a registry location or holds a literal, never both.
struct FolderRow {
  int csidl;
  TableHive hive;
  std::u16string_view subkey;
  std::u16string_view value;
  // When not empty, it decides the row: the registry is not read and `hive` has no effect, as in
  // the profile row.
  std::u16string_view literal;
};

// Searched from the top by number; a folder without a row here cannot be had from the registry.
constexpr FolderRow kFolderTable[] = {
    {kFolderRoamingAppData, TableHive::CurrentUser, kShellFolders, u"AppData", {}},
    {kFolderDocuments, TableHive::CurrentUser, kShellFolders, u"Personal", {}},
    {kFolderDesktop, TableHive::CurrentUser, kShellFolders, u"Desktop", {}},
    {kFolderProfile, TableHive::CurrentUser, {}, {}, u"%USERPROFILE%"},
    {kFolderLocalAppData, TableHive::CurrentUser, kShellFolders, u"Local AppData", {}},
    {kFolderPrograms, TableHive::CurrentUser, kShellFolders, u"Programs", {}},
    {kFolderPublicDocuments, TableHive::Machine, kShellFolders, u"Common Documents", {}},
    {kFolderCommonAppData, TableHive::Machine, kProfileList, u"ProgramData", {}},
    {kFolderCommonProgramFiles, TableHive::Machine, kCurrentVersion, u"CommonFilesDir", {}},
    {kFolderProgramFiles, TableHive::Machine, kCurrentVersion, u"ProgramFilesDir", {}},
};
// Where systems older than Windows 6.0 keep the common application-data folder.
constexpr FolderRow kOldCommonAppDataRow = {
    kFolderCommonAppData, TableHive::Machine, kMachineShellFolders, u"Common AppData", {}};

const FolderRow* findRow(int csidl, bool olderThanWindows6) {
  // Tested before the table, which has a row for the same number that would otherwise be found
  // first.
  if (csidl == kFolderCommonAppData && olderThanWindows6) return &kOldCommonAppDataRow;
  for (const FolderRow& row : kFolderTable)
    if (row.csidl == csidl) return &row;
  return nullptr;
}

// `text` expanded into at most `capacity` units with the terminating zero, in the environment of the user
// that the thread runs as (%USERPROFILE% is the impersonated user's, not the service's); nothing when that
// fails.
std::optional<std::u16string> expandInto(std::u16string_view text, size_t capacity) {
  auto expanded = platform::expandEnvironmentForThreadUser(text);
  // size() leaves out the terminating zero, hence >=: with a capacity of 260, a text of 259 units
  // passes and one of 260 is refused.
  if (!expanded || expanded->size() >= capacity) return std::nullopt;
  return expanded;
}

}  // namespace

AppDataFolders::AppDataFolders(FolderSources sources) : m_sources(std::move(sources)) {}

std::u16string AppDataFolders::appDataFolder() {
  // Held through the whole search, so callers arriving meanwhile wait and then find the cached
  // answer. specialFolder takes none of the class's mutexes and can be called under this one.
  const std::lock_guard<std::mutex> lock(m_appDataMutex);
  if (m_appData.empty())
    m_appData = m_sources.packaged ? packagedAppDataFolder() : specialFolder(kFolderRoamingAppData);
  return m_appData;
}

std::u16string AppDataFolders::packagedAppDataFolder() {
  const std::lock_guard<std::mutex> lock(m_packagedMutex);
  // The registry goes first; only when it gives nothing is the library loaded and asked.
  if (m_packagedAppData.empty())
    m_packagedAppData =
        readUserThenMachineValue(m_sources.userHive, m_sources.machineHive, kPackagedKey, kPackagedValue);
  if (m_packagedAppData.empty()) {
    // The cast is unchecked, so AppDataPathFunction must match the export's real signature. A null
    // export or a null answer leaves the cache empty, and the text is copied, so the cache does
    // not depend on the library's buffer.
    if (const auto appDataPath =
            reinterpret_cast<AppDataPathFunction>(packagedInstallationProc(kAppDataPathExport)))
      if (const char16_t* answer = appDataPath(nullptr)) m_packagedAppData = answer;
  }
  return m_packagedAppData;
}

void* AppDataFolders::packagedInstallationProc(const std::string& name) {
  // Also held while installRoot runs, so that callback must not come back into this function: the
  // mutex is not recursive.
  const std::lock_guard<std::mutex> lock(m_libraryMutex);
  if (const auto found = m_procs.find(name); found != m_procs.end()) return found->second;
  if (!m_libraryPathKnown) {
    // Without an installation root there is no library to load: a bare name would be looked for where
    // anyone may have put one.
    const std::u16string root = m_sources.installRoot ? m_sources.installRoot() : std::u16string();
    if (!root.empty())
      m_libraryPath = joinPath(root, {platform::moduleFileName(kPackagedInstallationModule)});
    // Set even when the root was empty, which makes that answer final: later calls return null
    // without asking again. If installRoot throws, the flag stays false and the next call asks
    // once more.
    m_libraryPathKnown = true;
  }
  if (!m_library) {
    if (m_libraryPath.empty()) return nullptr;
    m_library = platform::Module::load(m_libraryPath);
    // Returns without an entry in m_procs; a null stored here would be found by the next call and
    // stop it from trying the load again.
    if (!m_library) return nullptr;
  }
  void* proc = m_library.symbol(name.c_str());
  // The pointers stay usable because m_library is not replaced once loaded, so they last as long
  // as this object does.
  m_procs.emplace(name, proc);
  return proc;
}

// Only looks, and never starts a load.
bool AppDataFolders::packagedInstallationLoaded() const {
  const std::lock_guard<std::mutex> lock(m_libraryMutex);
  return static_cast<bool>(m_library);
}

std::u16string AppDataFolders::specialFolder(int csidl) {
  // Declared first so that either branch runs within its lifetime. The registry branch depends on
  // it, as expandInto uses the environment of the thread's user.
  const platform::InteractiveUserScope asInteractiveUser;
  std::u16string folder;
  // The first test is for an empty std::function, which would throw if called. Without one the
  // shell is used.
  if (m_sources.foldersFromRegistry && m_sources.foldersFromRegistry()) {
    // silent: a folder the registry does not give stays empty, the answer for none
    static_cast<void>(readSpecialFolderFromRegistry(csidl, folder, kFolderCapacity, kFolderTries));
  } else {
    folder = platform::shellFolder(csidl);
  }
  return folder;
}

// Opens no user scope itself, so a direct caller gets references expanded for whatever user its
// thread runs as.
bool AppDataFolders::readSpecialFolderFromRegistry(int csidl, std::u16string& destination, size_t capacity,
                                                   int tries) {
  const FolderRow* row = findRow(csidl, m_sources.olderThanWindows6);
  if (!row) return false;
  // A literal needs no registry read, so it is expanded once, without retries.
  if (!row->literal.empty()) {
    auto expanded = expandInto(row->literal, capacity);
    if (!expanded) return false;
    destination = std::move(*expanded);
    return true;
  }
  const platform::RegistryHive& hive =
      row->hive == TableHive::CurrentUser ? m_sources.userHive : m_sources.machineHive;
  // A missing or empty value is tried again, while a value that was found ends the loop either
  // way. With `tries` at 0 the answer is false at once.
  for (int attempt = 0; attempt < tries; ++attempt) {
    if (const auto text = readRegistryString(hive, row->subkey, row->value, kRegistryTextCapacity);
        text && !text->empty()) {
      // A value found whose expansion fails or does not fit is a failure, not an empty success.
      auto expanded = expandInto(*text, capacity);
      if (!expanded) return false;
      destination = std::move(*expanded);
      return true;
    }
    // With ten tries and the default 100 ms, a value that never appears costs about a second,
    // during which appDataFolder may be holding its mutex.
    std::this_thread::sleep_for(m_sources.retryDelay);
  }
  return false;
}

// The hives, the package state and the system's age are fixed here, while the switch is passed as
// a function so that a later change of the configuration still counts.
FolderSources processFolderSources() {
  FolderSources sources;
  sources.packaged = isPackagedProcess();
  sources.userHive = interactiveUserHive();
  sources.machineHive = platform::RegistryHive::localMachine();
  sources.olderThanWindows6 = platform::systemOlderThanWindows6();
  sources.foldersFromRegistry = [] { return getProductConfigBool(kFoldersFromRegistrySwitch); };
  sources.installRoot = getInstallRoot;
  return sources;
}

// If building the sources throws, the static stays unset and the next call starts over.
AppDataFolders& processAppDataFolders() {
  // Never destroyed, like the product configuration: the log system's threads may still ask for the
  // folder while the process's static objects are being destroyed.
  static AppDataFolders& folders = *new AppDataFolders(processFolderSources());
  return folders;
}

std::u16string getAppDataFolder() noexcept {
  // An exception leaving a noexcept function would end the process, so it is caught here.
  try {
    return processAppDataFolders().appDataFolder();
  } catch (...) {
    return {};
  }
}

std::u16string getMakerAppDataFolder() noexcept {
  try {
    // Joined anew at each call. getAppDataFolder already answers its own failures with an empty
    // text, so the catch covers the join.
    return joinPath(getAppDataFolder(), {kMakerFolder});
  } catch (...) {
    return {};
  }
}

std::u16string getSpecialFolder(int csidl) noexcept {
  try {
    return processAppDataFolders().specialFolder(csidl);
  } catch (...) {
    return {};
  }
}

// Null stands alike for no root, a failed load, a missing export and an exception; callers must
// test it before casting.
void* getArvimpProc(const std::string& name) noexcept {
  try {
    return processAppDataFolders().packagedInstallationProc(name);
  } catch (...) {
    return nullptr;
  }
}

bool isPackagedProcess() {
  static const bool packaged = platform::processIsPackaged();
  return packaged;
}

// A module loaded after the first call goes unnoticed, because the static keeps the first answer.
bool isLeakDetectorLoaded() {
  static const bool loaded =
      static_cast<bool>(platform::Module::findLoaded(platform::moduleFileName(kLeakDetectorModule)));
  return loaded;
}

}  // namespace vindral
