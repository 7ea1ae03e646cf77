#include "log/LogCleaner.h"

#include <algorithm>
#include <atomic>
#include <chrono>

#include "log/LogCompress.h"
#include "log/LogHeader.h"
#include "log/LogPlace.h"
#include "log/LogReports.h"
#include "platform/directory.h"
#include "platform/filesystem.h"
#include "platform/module.h"
#include "platform/process.h"
#include "platform/shared_file.h"
#include "platform/text.h"

namespace vindral {

namespace {

/// `folder` + '/' + `name`, made in one allocation.
std::u16string childPath(std::u16string_view folder, std::u16string_view name) {
  std::u16string path;
  path.reserve(folder.size() + 1 + name.size());
  path.append(folder).append(1, u'/').append(name);
  return path;
}

using std::chrono::milliseconds;
constexpr milliseconds kNoWait{0};
constexpr milliseconds kWait{500};
constexpr int64_t kMiB = 1048576;
constexpr int64_t kRescanInterval = 86400;
constexpr int64_t kMaxHistoryMiB = 100;

/// Failed compressions per log path in this process. Never destroyed: cleaner threads may still run while
/// the process's static objects go.
struct CompressFailures {
  std::mutex mutex;
  std::map<std::u16string, int> counts;
};
CompressFailures& compressFailures() {
  static CompressFailures& failures = *new CompressFailures();
  return failures;
}

/// `stepPercent` per cent of `amount` (not below 0), rounded down as amount × percent / 100 is, without the
/// product that a huge count read from logdata would overflow.
int64_t stepOf(int64_t amount) {
  const int64_t whole = amount > 0 ? amount : 0;
  return whole / 100 * QelLogCleaner::kStepPercent + whole % 100 * QelLogCleaner::kStepPercent / 100;
}

int64_t sizeOf(const QelLogIndex& index) {
  int64_t total = 0;
  for (const auto& [name, entry] : index) total += static_cast<int64_t>(entry.size);
  return total;
}

}  // namespace

QelLogCleaner::QelLogCleaner(QelLogPlace& place, const QelLogHeaderBlock* header)
    : m_place(place),
      m_header(header),
      m_minDiskMiB(place.settings().minDiskSize()),
      m_maxBytes(std::min(place.settings().maxHistorySize(), kMaxHistoryMiB) * kMiB),
      m_maxCount(place.settings().maxHistoryCount()),
      m_mayRescan(place.isCleanerHost()) {}

QelLogCleaner::~QelLogCleaner() {
  m_stopRequested.store(true, std::memory_order_release);
  {
    const std::lock_guard lock(m_mutex);
    m_pause.notify_all();
  }
  if (m_thread.joinable()) m_thread.join();
}

void QelLogCleaner::wait() {
  if (m_thread.joinable()) m_thread.join();
}

namespace {
std::atomic<bool> exiting{false};
}  // namespace

void QelLogCleaner::refuseStartsForExit() noexcept {
  exiting.store(true, std::memory_order_release);
}

void QelLogCleaner::start() {
  if (exiting.load(std::memory_order_acquire) || m_running.load(std::memory_order_acquire)) return;
  if (const auto resident = m_place.residentBytes(); resident && *resident / kMiB > kMaxResidentMiB) return;
  {
    // Only a probe: released before the worker starts, so that the worker's own attempt can succeed.
    const platform::NamedLock probe = platform::NamedLock::tryAcquire(m_place.cleanerLock());
    if (!probe) return;
  }
  if (m_thread.joinable()) m_thread.join();  // the previous run has ended
  // The worker runs this library's code: keep the library loaded for as long as the process runs, whichever
  // thread started the clean.
  static_cast<void>(platform::pinOwnModule());  // silent: refused, the host keeps the library loaded or not
  m_running.store(true, std::memory_order_release);
  try {
    m_thread = std::thread([this] {
      run();
      m_running.store(false, std::memory_order_release);
    });
  } catch (const std::system_error&) {
    m_running.store(false, std::memory_order_release);  // silent: no thread, no clean this time
  }
}

void QelLogCleaner::run() {
  const platform::NamedLock lock = platform::NamedLock::tryAcquire(m_place.cleanerLock());
  if (!lock) return;
  if (!checkLowDisk()) {
    compressPending();
    rescanIfDue();
  }
  clean();
}

bool QelLogCleaner::checkLowDisk() {
  const auto disk = queryDiskSpace(m_place, m_place.logFolder());
  m_diskTotalMiB = disk ? disk->totalMiB : 0;
  m_diskFreeMiB = disk ? disk->freeMiB : 0;
  return (m_diskTotalMiB != 0 && m_diskFreeMiB == 0) || (m_diskFreeMiB >= 1 && m_diskFreeMiB < m_minDiskMiB);
}

bool QelLogCleaner::loadIndex(QelLogIndex& index, std::u16string_view which, bool emptyIt) {
  // The pending index is read and emptied under one exclusive open, so that lines added meanwhile are not
  // lost; the archive index is only read.
  QelLockedFile file(m_place.sharedFile(which), !emptyIt);
  if (!file.lockOpen(kWait)) return false;
  std::string text;
  char buffer[4096];
  while (const auto got = file.read(buffer, sizeof buffer)) {
    if (*got == 0) break;
    text.append(buffer, *got);
  }
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (const auto entry = parseIndexLine(m_place, std::string_view(text).substr(start, end - start)))
      index[entryName(*entry)] = *entry;
    start = end + 1;
  }
  // silent: read again, the entries count once
  if (emptyIt && !text.empty()) static_cast<void>(file.truncate());
  return true;
}

bool QelLogCleaner::rewriteIndex(const QelLogIndex& index, std::u16string_view which) {
  QelLockedFile file(m_place.sharedFile(which), false);
  if (!file.lockOpen(kWait) || !file.truncate()) return false;
  std::string text;
  for (const auto& [name, entry] : index)
    if (const auto line = formatIndexLine(entry)) text += *line;
  return text.empty() || file.write(text.data(), text.size(), true);
}

void QelLogCleaner::appendLines(const QelLogIndex& index, std::u16string_view which) {
  if (index.empty()) return;
  std::string text;
  for (const auto& [name, entry] : index)
    if (const auto line = formatIndexLine(entry)) text += *line;
  QelLockedFile file(m_place.sharedFile(which), false);
  // silent: entries that could not be listed are found again by the next rescan
  if (file.lockOpen(kWait)) static_cast<void>(file.write(text.data(), text.size(), true));
}

void QelLogCleaner::compressPending() {
  m_pendingLogs.clear();
  // silent: a busy index waits for the next clean
  static_cast<void>(loadIndex(m_pendingLogs, u"/qlogindex", true));
  if (m_pendingLogs.empty()) return;
  const std::u16string current = m_header ? m_header->path() : std::u16string();
  int64_t count = 0;
  int64_t newBytes = 0;
  QelLogIndex newArchives;
  for (auto it = m_pendingLogs.begin(); it != m_pendingLogs.end() && !stopped();) {
    const QelLogEntry& entry = it->second;
    if (platform::pathKind(entry.path) != platform::PathKind::File) {
      it = m_pendingLogs.erase(it);
      continue;
    }
    if (entry.path == current) {
      ++it;
      continue;
    }
    bool failed = false;
    const std::u16string archive = compressLog(m_place, entry.path, &failed);
    if (archive.empty()) {
      // A log that keeps failing is left out of the index, so that it cannot hold up the others for ever;
      // the next rescan lists it again. One that another process still writes is only passed over.
      CompressFailures& failures = compressFailures();
      const std::lock_guard lock(failures.mutex);
      it = failed && ++failures.counts[entry.path] >= kMaxCompressFailures ? m_pendingLogs.erase(it)
                                                                           : std::next(it);
      continue;
    }
    const uint64_t size = platform::fileSize(archive).value_or(0);
    QelLogEntry made{entry.categoryFolder, archive, size};
    newArchives[entryName(made)] = made;
    newBytes += static_cast<int64_t>(size);
    if (count % 2 == 1) {
      std::unique_lock lock(m_mutex);
      m_pause.wait_for(lock, milliseconds(1), [this] { return stopped(); });
    }
    it = m_pendingLogs.erase(it);
    ++count;
  }
  if (m_pendingLogs.empty() && newArchives.empty()) return;
  appendLines(m_pendingLogs, u"/qlogindex");
  appendLines(newArchives, u"/logindex");
  // silent: the next rescan counts again
  static_cast<void>(updateLogData(m_place, -count, count, newBytes, kWait));
}

void QelLogCleaner::rescanIfDue() {
  if (!m_mayRescan || stopped()) return;
  if (readLogData(m_place, m_counters, kNoWait) == QelLogDataRead::Busy) return;
  const int64_t now = nowSeconds();
  // The time comes from a shared file: compared without subtracting it, so that any value is safe.
  if (m_counters.valid() && m_counters.lastRescan <= now && m_counters.lastRescan >= now - kRescanInterval)
    return;
  const std::u16string& folder = m_place.logFolder();
  if (folder.empty()) return;

  int32_t tmp = 0;
  int32_t unknown = 0;
  m_pendingLogs.clear();
  m_archives.clear();
  m_counters = QelLogData();
  m_counters.lastRescan = now;
  const auto entries = platform::listDirectory(folder);
  if (!entries) return;
  std::vector<std::u16string> folders;
  for (const auto& entry : *entries)
    if (entry.isDirectory) folders.push_back(entry.name);
  std::sort(folders.begin(), folders.end());
  for (const std::u16string& sub : folders) {
    if (stopped()) return;  // an interrupted rescan writes nothing
    const std::u16string path = childPath(folder, sub);
    std::vector<std::u16string> files;
    if (const auto inside = platform::listDirectory(path))
      for (const auto& entry : *inside)
        if (!entry.isDirectory) files.push_back(entry.name);
    std::sort(files.begin(), files.end());
    if (files.empty()) {
      // silent: fails, as it should, for a folder of folders
      static_cast<void>(platform::removeFolder(path));
      continue;
    }
    for (const std::u16string& name : files) {
      if (stopped()) return;
      const std::u16string file = childPath(path, name);
      const uint64_t size = platform::fileSize(file).value_or(0);
      switch (logFileClass(file)) {
        case QelLogFile_Pending:
          m_pendingLogs[name] = {sub, file, size};
          m_counters.add(1, 0, static_cast<int64_t>(size));
          break;
        case QelLogFile_Archive:
          m_archives[name] = {sub, file, size};
          m_counters.add(0, 1, static_cast<int64_t>(size));
          break;
        case QelLogFile_Temporary:
          // A log moved aside by a compression that was cut off is whole: it gets its name back. Only the
          // half-written archive goes.
          if (file.size() > 4 && file.substr(file.size() - 4) == u".tmp") {
            const std::u16string log = file.substr(0, file.size() - 4);
            if (logFileClass(log) == QelLogFile_Pending && platform::moveFile(file, log)) {
              m_pendingLogs[name.substr(0, name.size() - 4)] = {sub, log, size};
              m_counters.add(1, 0, static_cast<int64_t>(size));
            }
          } else {
            static_cast<void>(platform::deleteFile(file));  // silent: the next rescan tries again
          }
          ++tmp;
          break;
        default:
          ++unknown;
      }
    }
  }
  // silent: what could not be written is scanned again at the next rescan
  static_cast<void>(rewriteIndex(m_archives, u"/logindex"));
  static_cast<void>(rewriteIndex(m_pendingLogs, u"/qlogindex"));
  static_cast<void>(writeLogData(m_place, m_counters, kWait));
  const auto disk = queryDiskSpace(m_place, folder);
  const auto found = static_cast<int32_t>(m_pendingLogs.size() + m_archives.size());
  // silent: a report that cannot be sent is lost
  static_cast<void>(reportIndexScan(
      m_place,
      {static_cast<uint64_t>(disk ? disk->totalMiB : 0), static_cast<uint64_t>(disk ? disk->freeMiB : 0),
       static_cast<uint64_t>(sizeOf(m_pendingLogs) + sizeOf(m_archives)) / 1024, found,
       static_cast<int32_t>(m_archives.size()), static_cast<int32_t>(m_pendingLogs.size()), tmp, unknown,
       static_cast<int32_t>(nowSeconds() - now)}));
}

void QelLogCleaner::clean() {
  if (!stopped()) {
    m_deletedArchives.clear();
    m_lowDisk = checkLowDisk();
    m_counters = QelLogData();
    const bool read = readLogData(m_place, m_counters, kWait) == QelLogDataRead::Read;
    if (!read || m_counters.archives > m_maxCount || m_lowDisk || m_counters.countedBytes > m_maxBytes) {
      const int64_t diskTotal = m_diskTotalMiB;
      const int64_t diskFree = m_diskFreeMiB;
      // silent: an index that cannot be read leaves nothing to delete this time
      if (m_archives.empty()) static_cast<void>(loadIndex(m_archives, u"/logindex", false));
      cleanByCount();
      cleanBySize();
      // silent: what could not be written is scanned again at the next rescan
      static_cast<void>(rewriteIndex(m_archives, u"/logindex"));
      // Counters that could not be read are not replaced by ones made up from the default record.
      if (read) static_cast<void>(writeLogData(m_place, m_counters, kWait));
      // silent: a report that cannot be sent is lost
      static_cast<void>(
          reportClean(m_place, static_cast<uint64_t>(diskTotal), static_cast<uint64_t>(diskFree),
                      static_cast<uint64_t>(std::max<int64_t>(m_counters.countedBytes, 0)) / 1024,
                      static_cast<uint64_t>(std::max<int64_t>(m_counters.archives, 0)),
                      static_cast<uint64_t>(sizeOf(m_deletedArchives)) / 1024, m_deletedArchives.size()));
    }
  }
  m_archives.clear();
  m_deletedArchives.clear();
}

QelLogCleaner::Deletion QelLogCleaner::deleteArchive(QelLogIndex::iterator& it) {
  const QelLogEntry& entry = it->second;
  // Only archives are deleted here, whatever the index says; a vanished one leaves the counters alone.
  if (logFileClass(entry.path) != QelLogFile_Archive ||
      platform::pathKind(entry.path) != platform::PathKind::File) {
    it = m_archives.erase(it);
    return Deletion::Dropped;
  }
  if (!platform::deleteFile(entry.path)) {
    ++it;
    return Deletion::Kept;
  }
  m_deletedArchives[it->first] = entry;
  m_counters.add(0, -1, -static_cast<int64_t>(entry.size));
  it = m_archives.erase(it);
  return Deletion::Deleted;
}

void QelLogCleaner::cleanByCount() {
  const int64_t batch = stepOf(m_counters.archives);
  int64_t i = 0;
  for (auto it = m_archives.begin(); it != m_archives.end() && !stopped();) {
    if (i > batch) {
      i = 0;
      if (m_counters.archives <= 0 || m_counters.archives < m_maxCount) return;
    }
    if (deleteArchive(it) == Deletion::Deleted) ++i;
  }
}

void QelLogCleaner::cleanBySize() {
  const int64_t batchBytes = stepOf(m_counters.countedBytes);
  int64_t sum = 0;
  bool go = m_lowDisk || m_counters.countedBytes > m_maxBytes;
  for (auto it = m_archives.begin(); it != m_archives.end() && go && !stopped();) {
    const auto size = static_cast<int64_t>(it->second.size);
    if (deleteArchive(it) != Deletion::Deleted) continue;
    sum += size;
    if (sum > batchBytes) {
      if (m_lowDisk) m_lowDisk = checkLowDisk();
      go = m_lowDisk || m_counters.countedBytes > m_maxBytes;
      sum = 0;
    }
  }
}

void startCleaner(std::unique_ptr<QelLogCleaner>& cleaner, QelLogPlace& place,
                  const QelLogHeaderBlock* header) noexcept {
  try {
    if (!cleaner) cleaner = std::make_unique<QelLogCleaner>(place, header);
    cleaner->start();
  } catch (const std::bad_alloc&) {
    // silent: without memory for a cleaner the logs wait for the next one
  }
}

}  // namespace vindral
