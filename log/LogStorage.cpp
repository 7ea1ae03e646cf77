#include "log/LogStorage.h"

#include <climits>
#include <cstring>
#include <thread>

#include "log/LogPlace.h"
#include "platform/filesystem.h"
#include "platform/text.h"

namespace vindral {

namespace {

constexpr std::chrono::milliseconds kNoWait{0};
constexpr uint64_t kMiB = 1048576;

int64_t saturatingAdd(int64_t a, int64_t b) {
  int64_t sum;
  if (__builtin_add_overflow(a, b, &sum)) return b > 0 ? INT64_MAX : INT64_MIN;
  return sum;
}

int64_t boundedAdd(int64_t counter, int64_t delta) {
  const int64_t sum = saturatingAdd(counter, delta);
  return sum < 0 ? 0 : sum;
}

void put64(unsigned char* at, uint64_t value) {
  for (int i = 0; i < 8; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}

uint64_t get64(const unsigned char* at) {
  uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = (value << 8) | at[i];
  return value;
}

/// A name that stays inside its folder.
bool isPlainName(std::u16string_view name) {
  if (name.empty() || name == u"." || name == u"..") return false;
  return name.find(u'/') == std::u16string_view::npos && name.find(u'\\') == std::u16string_view::npos;
}

}  // namespace

bool QelLockedFile::lockOpen(std::chrono::milliseconds timeout) {
  if (m_file) return true;
  if (m_path.empty()) return false;
  using platform::FileCreation;
  using platform::FileSharing;
  platform::OpenFailure failure;
  m_file = platform::SharedFile::open(m_path, m_shareRead ? FileSharing::Shared : FileSharing::Exclusive,
                                      FileCreation::OpenOrCreate, &failure);
  // A file whose folder does not exist will not open by waiting: it counts as missing at once.
  while (!m_file && failure != platform::OpenFailure::Missing && timeout > kNoWait) {
    std::this_thread::sleep_for(std::min(timeout, kRetryStep));
    timeout -= kRetryStep;
    m_file = platform::SharedFile::open(m_path, FileSharing::Exclusive, FileCreation::OpenOrCreate, &failure);
  }
  return static_cast<bool>(m_file);
}

std::optional<size_t> QelLockedFile::read(void* buffer, size_t bytes) {
  if (!m_file) return std::nullopt;
  // Reads may return less than asked: keep reading until the buffer is full or the file ends.
  auto* at = static_cast<unsigned char*>(buffer);
  size_t total = 0;
  while (total < bytes) {
    const auto got = m_file.read(at + total, bytes - total);
    if (!got) return std::nullopt;
    if (*got == 0) break;
    total += *got;
  }
  return total;
}

bool QelLockedFile::write(const void* buffer, size_t bytes, bool atEnd) {
  return m_file && m_file.write(buffer, bytes, atEnd);
}

bool QelLockedFile::truncate() {
  return m_file && m_file.rewind() && m_file.resize(0);
}

void QelLogData::add(int64_t pendingDelta, int64_t archiveDelta, int64_t byteDelta) {
  pending = boundedAdd(pending, pendingDelta);
  archives = boundedAdd(archives, archiveDelta);
  countedBytes = boundedAdd(countedBytes, byteDelta);
}

void QelLogData::encode(unsigned char (&bytes)[kSize]) const {
  std::memset(bytes, 0, kSize);
  put64(bytes, magic);
  put64(bytes + 8, static_cast<uint64_t>(pending));
  put64(bytes + 16, static_cast<uint64_t>(archives));
  put64(bytes + 24, static_cast<uint64_t>(countedBytes));
  put64(bytes + 32, static_cast<uint64_t>(lastRescan));
}

QelLogData QelLogData::decode(const unsigned char* bytes, size_t count) {
  QelLogData data;
  if (count == 0) return data;  // a file just created: the default record
  if (count < kSize) {
    data.magic = 0;
    return data;
  }
  data.magic = get64(bytes);
  data.pending = static_cast<int64_t>(get64(bytes + 8));
  data.archives = static_cast<int64_t>(get64(bytes + 16));
  data.countedBytes = static_cast<int64_t>(get64(bytes + 24));
  data.lastRescan = static_cast<int64_t>(get64(bytes + 32));
  if (data.pending < 0 || data.archives < 0 || data.countedBytes < 0) data.magic = 0;
  return data;
}

QelLogDataRead readLogData(const QelLogPlace& place, QelLogData& data, std::chrono::milliseconds timeout) {
  const std::u16string path = place.sharedFile(u"/logdata");
  if (path.empty()) return QelLogDataRead::Busy;
  QelLockedFile file(path, true);
  if (!file.lockOpen(timeout)) {
    if (platform::pathKind(path) == platform::PathKind::Missing) {
      data = QelLogData();
      return QelLogDataRead::Read;
    }
    return QelLogDataRead::Busy;
  }
  unsigned char bytes[QelLogData::kSize];
  const auto got = file.read(bytes, sizeof bytes);
  if (!got) return QelLogDataRead::Busy;
  data = QelLogData::decode(bytes, *got);
  if (data.valid()) return QelLogDataRead::Read;
  // Counters of an invalid record mean nothing: the clean works from the default record instead.
  data = QelLogData();
  return QelLogDataRead::Invalid;
}

bool writeLogData(const QelLogPlace& place, const QelLogData& data, std::chrono::milliseconds timeout) {
  if (!data.valid()) return false;
  QelLockedFile file(place.sharedFile(u"/logdata"), false);
  if (!file.lockOpen(timeout)) return false;
  unsigned char bytes[QelLogData::kSize];
  data.encode(bytes);
  return file.write(bytes, sizeof bytes, false);
}

bool updateLogData(const QelLogPlace& place, int64_t pendingDelta, int64_t archiveDelta, int64_t byteDelta,
                   std::chrono::milliseconds timeout) {
  QelLockedFile file(place.sharedFile(u"/logdata"), false);
  if (!file.lockOpen(timeout)) return false;
  unsigned char bytes[QelLogData::kSize];
  const auto got = file.read(bytes, sizeof bytes);
  if (!got) return false;
  QelLogData data = QelLogData::decode(bytes, *got);
  if (!data.valid()) data = QelLogData();
  data.add(pendingDelta, archiveDelta, byteDelta);
  data.encode(bytes);
  return file.write(bytes, sizeof bytes, false);
}

std::u16string entryName(const QelLogEntry& entry) {
  const size_t separator = lastSeparator(entry.path);
  return separator == std::u16string::npos ? std::u16string() : entry.path.substr(separator + 1);
}

std::optional<std::string> formatIndexLine(const QelLogEntry& entry) {
  if (lastSeparator(entry.path) == std::u16string::npos) return std::nullopt;
  const std::string name = platform::utf16ToUtf8(entryName(entry));
  const std::string folder = platform::utf16ToUtf8(entry.categoryFolder);
  if (name.empty() || (folder.empty() && !entry.categoryFolder.empty())) return std::nullopt;
  return name + '\t' + folder + '\t' + std::to_string(entry.size) + '\n';
}

std::optional<QelLogEntry> parseIndexLine(const QelLogPlace& place, std::string_view line) {
  const std::u16string text = platform::utf8ToUtf16(line);
  const size_t first = text.find(u'\t');
  if (first == std::u16string::npos) return std::nullopt;
  const size_t second = text.find(u'\t', first + 1);
  if (second == std::u16string::npos) return std::nullopt;
  const std::u16string name = text.substr(0, first);
  const std::u16string folder = text.substr(first + 1, second - first - 1);
  if (!isPlainName(name) || !isPlainName(folder)) return std::nullopt;

  size_t at = second + 1;
  while (at < text.size() && (text[at] == u' ' || text[at] == u'\t')) ++at;
  if (at < text.size() && (text[at] == u'+' || text[at] == u'-')) ++at;
  uint64_t size = 0;
  bool digits = false;
  for (; at < text.size() && text[at] >= u'0' && text[at] <= u'9'; ++at) {
    digits = true;
    size = size * 10 + static_cast<uint64_t>(text[at] - u'0');
    if (size > UINT32_MAX) return std::nullopt;
  }
  if (!digits || place.logFolder().empty()) return std::nullopt;
  return QelLogEntry{folder, place.logFolder() + u'/' + folder + u'/' + name, size};
}

void appendIndexEntry(const QelLogPlace& place, std::u16string_view path, uint64_t size) {
  QelLogEntry entry{place.category(), std::u16string(path), size};
  if (size == 0) entry.size = platform::fileSize(path).value_or(0);
  const auto line = formatIndexLine(entry);
  if (!line) return;
  // The writer thread never waits here: a busy index leaves the log unlisted until the cleaner's rescan.
  // silent: a log left unlisted or uncounted is found by the next rescan
  static_cast<void>(updateLogData(place, +1, 0, 0, kNoWait));
  QelLockedFile index(place.sharedFile(u"/qlogindex"), false);
  if (index.lockOpen(kNoWait)) static_cast<void>(index.write(line->data(), line->size(), true));
}

std::optional<QelDiskSpace> queryDiskSpace(const QelLogPlace& place, std::u16string_view path) {
  std::u16string at(path);
  while (!at.empty() && platform::pathKind(at) == platform::PathKind::Missing) {
    const size_t separator = lastSeparator(at);
    if (separator == std::u16string::npos) return std::nullopt;
    at.resize(separator == 0 ? 1 : separator);
    if (separator == 0 && platform::pathKind(at) == platform::PathKind::Missing) return std::nullopt;
  }
  const auto space = place.diskSpace(at);
  if (!space) return std::nullopt;
  const auto mib = [](uint64_t bytes) {
    const uint64_t value = bytes / kMiB;
    return static_cast<int64_t>(value > INT32_MAX ? INT32_MAX : value);
  };
  return QelDiskSpace{mib(space->totalBytes), mib(space->freeBytes)};
}

bool mayCreateLog(const QelLogPlace& place) {
  if (!place.hasFileCategory() || place.logFolder().empty()) return false;
  // Read without waiting, on the writer thread. A logdata that another process holds only skips the counter
  // limits for this file, so that a busy neighbour never switches file logging off for the process.
  QelLogData data;
  const QelLogDataRead read = readLogData(place, data, kNoWait);
  if (read == QelLogDataRead::Read) {
    const QelLogSettings& settings = place.settings();
    const int64_t maxPending = settings.maxUnzipCount();
    if (maxPending > 0 && data.pending >= maxPending) return false;
    const int64_t maxMiB = settings.maxHistorySize();
    const int64_t perMiB = static_cast<int64_t>(kMiB);
    const int64_t maxBytes = maxMiB > INT64_MAX / perMiB ? INT64_MAX : maxMiB * perMiB;
    if (maxMiB > 0 && data.countedBytes > maxBytes) return false;
  }
  const auto disk = queryDiskSpace(place, place.logFolder());
  const int64_t freeMiB = disk ? disk->freeMiB : 0;
  return freeMiB > place.settings().minDiskSize();
}

}  // namespace vindral
