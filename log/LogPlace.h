// Where a process's logs go: the log folder of the user, the process's category (the kind of host process
// and the sub-folder its logs go to), log file names and classes, and the settings. A QelLogPlace is built
// from its inputs, so tests make their own; QelLogPlace::process() is the process's, computed once.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "log/LogSettings.h"
#include "platform/filesystem.h"
#include "platform/process.h"

namespace vindral {

/// The suite's host processes: their categories, the module that tells each apart, and the category rules.
namespace host {
inline constexpr std::u16string_view kProductFolderName = u"ostrel6";
/// The suite's main process, which takes its category from the first host module it has loaded.
inline constexpr std::u16string_view kMainProcessName = u"vdh";
inline constexpr std::u16string_view kMainCategory = u"main";
/// Processes outside the suite that do not load the log library: they never write log files.
inline constexpr std::u16string_view kFallbackCategory = u"nofile";
/// The module that a process of its own category loads to log (its file name without extension).
inline constexpr std::u16string_view kLogModule = u"qellog";

struct Pair {
  std::u16string_view category;
  std::u16string_view module;
};
inline constexpr Pair kTable[] = {
    {u"scan", u"vdscan"},     {u"ocr", u"vdocr"},     {u"convert", u"vdconvert"},
    {u"reader", u"vdreader"}, {u"print", u"vdprint"}, {u"mail", u"vdmail"},
    {u"update", u"vdupdate"}, {u"share", u"vdshare"}, {u"plugin", u"vdplugin"},
};
/// The first pairs whose processes run the daily rescan; the seventh may schedule cleans as well.
inline constexpr size_t kCleanerHosts = 4;
inline constexpr size_t kSchedulingHost = 6;

/// The category of a process called `processName`; `isLoaded(module)` says whether it has that module.
std::u16string categoryOf(std::u16string_view processName,
                          const std::function<bool(std::u16string_view)>& isLoaded);
bool isCleanerHost(std::u16string_view category);
bool mayScheduleClean(std::u16string_view category);
}  // namespace host

/// The class of a file by its extension (from the last '.', letter case included).
enum QelLogFileClass : int {
  QelLogFile_Pending = 0,    ///< ".qlog": a log not yet compressed
  QelLogFile_Archive = 1,    ///< ".qlogz"
  QelLogFile_Temporary = 2,  ///< ".tmp", ".tmpz": left by an interrupted compression
  QelLogFile_Unknown = 3,
};
QelLogFileClass logFileClass(std::u16string_view path);

/// The log folder for an application-data folder: <folder>/ostrel6/log with slashes, or empty when the folder
/// is empty or relative (no usable base).
std::u16string logFolderFor(std::u16string_view appDataFolder);
/// The program's name from its path: after the last separator, up to the last '.'; empty without separator.
std::u16string processNameFrom(std::u16string_view executablePath);

class QelLogPlace {
 public:
  struct Inputs {
    std::u16string logFolder;  ///< empty: no log files at all
    std::u16string category;
    std::u16string processName;
    std::u16string processIdText;
    /// The lock that lets one cleaner of the user's processes work at a time.
    std::string cleanerLock = "ostrel6_qellog_cleaninstance";
    /// The size and free space of the disk that holds an existing path, and the process's resident memory:
    /// the system's own unless a caller stands in for them.
    std::function<std::optional<platform::DiskSpace>(std::u16string_view)> diskSpace = platform::diskSpace;
    std::function<std::optional<uint64_t>()> residentBytes = platform::residentBytes;
  };
  explicit QelLogPlace(Inputs inputs);

  /// The running process's place. Its values are computed at first use and kept.
  static QelLogPlace& process();

  const std::u16string& logFolder() const { return m_inputs.logFolder; }
  const std::u16string& category() const { return m_inputs.category; }
  const std::u16string& processName() const { return m_inputs.processName; }
  const std::u16string& processIdText() const { return m_inputs.processIdText; }
  const std::string& cleanerLock() const { return m_inputs.cleanerLock; }
  std::optional<platform::DiskSpace> diskSpace(std::u16string_view existingPath) const {
    return m_inputs.diskSpace(existingPath);
  }
  std::optional<uint64_t> residentBytes() const { return m_inputs.residentBytes(); }
  bool hasFileCategory() const { return m_inputs.category != host::kFallbackCategory; }
  bool isCleanerHost() const { return host::isCleanerHost(m_inputs.category); }
  bool mayScheduleClean() const { return host::mayScheduleClean(m_inputs.category); }
  /// The settings file's values, read at the first call. Thread-safe.
  const QelLogSettings& settings() const;

  /// A path for a new log of `logName` (empty: the process name): <folder>/<category>/<time>_<name>_<pid>,
  /// then "_n" when needed, then ".qlog", with no log of that name in any form on disk. The time is that of
  /// the process's first log. Nothing without a log folder. Thread-safe.
  std::optional<std::u16string> newLogPath(std::u16string_view logName);
  /// Makes the log folder and the folder of `filePath`.
  bool ensureLogFolders(std::u16string_view filePath) const;
  /// The shared files in the log folder (empty without one).
  std::u16string sharedFile(std::u16string_view name) const;

  /// Seconds since 1970 of the next scheduled clean: now plus `cleantime` plus a random part below it (now
  /// itself for 0). Uses a generator of its own.
  int64_t computeNextCleanTime() const;

 private:
  Inputs m_inputs;
  mutable std::once_flag m_settingsOnce;
  mutable QelLogSettings m_settings;
  std::once_flag m_baseOnce;
  std::u16string m_baseName;
};

/// Seconds since 1970 by the system clock, the log's one clock for schedules and intervals.
int64_t nowSeconds();
/// Whether the clean scheduled for `cleanTime` (seconds since 1970; 0 for none) is due, its time having
/// passed. A due clean is taken: `cleanTime` becomes 0, so that it starts once.
bool takeDueClean(int64_t& cleanTime);

/// The position of the last '/' or '\\' in `path`, or npos.
size_t lastSeparator(std::u16string_view path);
/// Makes `path` and every missing folder above it.
bool createFolderTree(std::u16string_view path);
/// The file name without folder and extension; empty when the path has no separator.
std::u16string fileStem(std::u16string_view path);

}  // namespace vindral
