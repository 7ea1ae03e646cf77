#include "log/LogPlace.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <random>
#include <utility>

#include "platform/filesystem.h"
#include "platform/module.h"
#include "platform/path.h"
#include "platform/process.h"
#include "platform/system.h"
#include "platform/text.h"
#include "productenv/AppData.h"

namespace vindral {

size_t lastSeparator(std::u16string_view path) {
  const size_t slash = path.rfind(u'/');
  const size_t backslash = path.rfind(u'\\');
  if (slash == std::u16string_view::npos) return backslash;
  if (backslash == std::u16string_view::npos) return slash;
  return slash > backslash ? slash : backslash;
}

std::u16string host::categoryOf(std::u16string_view processName,
                                const std::function<bool(std::u16string_view)>& isLoaded) {
  if (processName == kMainProcessName) {
    for (const Pair& pair : kTable)
      if (isLoaded(pair.module)) return std::u16string(pair.category);
    return std::u16string(kMainCategory);
  }
  if (isLoaded(kLogModule)) return std::u16string(processName);
  return std::u16string(kFallbackCategory);
}

bool host::isCleanerHost(std::u16string_view category) {
  for (size_t i = 0; i < kCleanerHosts; ++i)
    if (category == kTable[i].category) return true;
  return false;
}

bool host::mayScheduleClean(std::u16string_view category) {
  return isCleanerHost(category) || category == kTable[kSchedulingHost].category;
}

QelLogFileClass logFileClass(std::u16string_view path) {
  const size_t dot = path.rfind(u'.');
  if (dot == std::u16string_view::npos) return QelLogFile_Unknown;
  const std::u16string_view extension = path.substr(dot);
  if (extension == u".qlog") return QelLogFile_Pending;
  if (extension == u".qlogz") return QelLogFile_Archive;
  if (extension == u".tmp" || extension == u".tmpz") return QelLogFile_Temporary;
  return QelLogFile_Unknown;
}

std::u16string logFolderFor(std::u16string_view appDataFolder) {
  // A relative base would put logs wherever the host happens to run; that is no log folder.
  if (appDataFolder.empty() || platform::isRelativePath(appDataFolder)) return {};
  std::u16string folder(appDataFolder);
  for (char16_t& c : folder)
    if (c == u'\\') c = u'/';
  folder += u'/';
  folder += host::kProductFolderName;
  folder += u"/log";
  return folder;
}

std::u16string processNameFrom(std::u16string_view executablePath) {
  const size_t separator = lastSeparator(executablePath);
  if (separator == std::u16string_view::npos) return {};
  std::u16string_view name = executablePath.substr(separator + 1);
  const size_t dot = name.rfind(u'.');
  if (dot != std::u16string_view::npos) name = name.substr(0, dot);
  return std::u16string(name);
}

std::u16string fileStem(std::u16string_view path) {
  return processNameFrom(path);
}

bool createFolderTree(std::u16string_view path) {
  if (path.empty()) return false;
  if (platform::createFolder(path)) return true;
  const size_t separator = lastSeparator(path);
  if (separator == std::u16string_view::npos || separator == 0) return false;
  return createFolderTree(path.substr(0, separator)) && platform::createFolder(path);
}

QelLogPlace::QelLogPlace(Inputs inputs) : m_inputs(std::move(inputs)) {}

QelLogPlace& QelLogPlace::process() {
  // Never destroyed: writer and cleaner threads may still use it while the process ends.
  static QelLogPlace* const place = [] {
    Inputs inputs;
    const std::u16string appData = getAppDataFolder();
    if (!appData.empty() && !platform::isRelativePath(appData))
      inputs.logFolder = logFolderFor(getMakerAppDataFolder());
    inputs.processName = processNameFrom(platform::executablePath());
    inputs.processIdText = platform::utf8ToUtf16(std::to_string(platform::currentProcessId()));
    inputs.category = host::categoryOf(inputs.processName, [](std::u16string_view module) {
      return static_cast<bool>(platform::Module::findLoaded(platform::moduleFileName(module)));
    });
    return new QelLogPlace(std::move(inputs));
  }();
  return *place;
}

const QelLogSettings& QelLogPlace::settings() const {
  std::call_once(m_settingsOnce, [this] {
    if (!m_inputs.logFolder.empty()) m_settings = QelLogSettings::read(sharedFile(u"/config"));
  });
  return m_settings;
}

std::u16string QelLogPlace::sharedFile(std::u16string_view name) const {
  if (m_inputs.logFolder.empty()) return {};
  return m_inputs.logFolder + std::u16string(name);
}

std::optional<std::u16string> QelLogPlace::newLogPath(std::u16string_view logName) {
  std::call_once(m_baseOnce, [&] {
    if (m_inputs.logFolder.empty()) return;
    static_cast<void>(createFolderTree(m_inputs.logFolder));  // silent: each new log makes its folders again
    const platform::LocalTime now = platform::localTimeNow();
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%02d_", now.year, now.month, now.day, now.hour,
                  now.minute);
    std::u16string base = m_inputs.logFolder + u'/';
    base += m_inputs.category.empty() ? std::u16string(u"unknown") : m_inputs.category;
    base += u'/';
    base += platform::utf8ToUtf16(stamp);
    if (!logName.empty())
      base += logName;
    else if (!m_inputs.processName.empty())
      base += m_inputs.processName;
    else
      base += u"unknown";
    base += u'_';
    base += m_inputs.processIdText;
    m_baseName = std::move(base);
  });
  if (m_baseName.empty()) return std::nullopt;
  const auto existsInAnyForm = [](const std::u16string& stem) {
    for (const std::u16string_view suffix : {u".qlog", u".qlog.tmp", u".qlogz", u".qlogz.tmpz"})
      if (platform::pathKind(stem + std::u16string(suffix)) == platform::PathKind::File) return true;
    return false;
  };
  std::u16string candidate = m_baseName;
  for (unsigned n = 1; existsInAnyForm(candidate); ++n)
    candidate = m_baseName + u'_' + platform::utf8ToUtf16(std::to_string(n));
  return candidate + u".qlog";
}

bool QelLogPlace::ensureLogFolders(std::u16string_view filePath) const {
  if (!platform::createFolder(m_inputs.logFolder)) return false;
  const size_t separator = lastSeparator(filePath);
  if (separator == std::u16string_view::npos) return false;
  return platform::createFolder(filePath.substr(0, separator));
}

int64_t nowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

bool takeDueClean(int64_t& cleanTime) {
  if (cleanTime <= 0 || cleanTime >= nowSeconds()) return false;
  cleanTime = 0;
  return true;
}

int64_t QelLogPlace::computeNextCleanTime() const {
  const int64_t now = nowSeconds();
  // A delay beyond 68 years means never; it is cut there so that the sum cannot overflow.
  const int64_t delay = std::min<int64_t>(settings().cleanTime(), INT32_MAX);
  if (delay == 0) return now;
  // The random part stays below 32768 seconds, as a 15-bit generator would give; the host's rand() is left
  // alone.
  std::minstd_rand generator(static_cast<std::minstd_rand::result_type>(now));
  const int64_t random = static_cast<int64_t>(generator() % 32768u);
  return now + delay + random % delay;
}

}  // namespace vindral
