// The shared files in the log folder through which the processes of the suite coordinate: the counter file
// "logdata" and the indexes of pending logs ("qlogindex") and of archives ("logindex"), opened with locks and
// retries; and the rule that decides whether a new log file may be created.
//
// logdata, 96 bytes little-endian: 0 magic 0xFF01 · 8 pending logs · 16 archives · 24 counted bytes ·
// 32 last rescan (seconds since 1970) · 40 zeros. Index line: name TAB category folder TAB size LF (UTF-8).
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/shared_file.h"

namespace vindral {

class QelLogPlace;

/// An open-with-retries handle on one shared file. Exclusive openers exclude everyone; shared readers exclude
/// only exclusive ones. Not thread-safe; the lock ends with the object.
class QelLockedFile {
 public:
  static constexpr std::chrono::milliseconds kRetryStep{100};

  QelLockedFile(std::u16string path, bool shareRead) : m_path(std::move(path)), m_shareRead(shareRead) {}

  /// Opens (creating a missing file), retrying every 100 ms until `timeout` has passed; 0 makes one attempt.
  bool lockOpen(std::chrono::milliseconds timeout);
  /// Reads up to `bytes` at the position; the count read, nothing on an error.
  std::optional<size_t> read(void* buffer, size_t bytes);
  /// Writes all of `bytes` at the start, or at the end.
  bool write(const void* buffer, size_t bytes, bool atEnd);
  /// Cuts the file to empty.
  bool truncate();
  void close() { m_file.close(); }
  bool isOpen() const { return static_cast<bool>(m_file); }

 private:
  std::u16string m_path;
  bool m_shareRead;
  platform::SharedFile m_file;
};

/// The counters of logdata, as signed numbers that never go below 0.
struct QelLogData {
  static constexpr uint64_t kMagic = 0xFF01;
  static constexpr size_t kSize = 96;

  uint64_t magic = kMagic;
  int64_t pending = 0;
  int64_t archives = 0;
  int64_t countedBytes = 0;
  int64_t lastRescan = 0;

  bool valid() const { return magic == kMagic; }
  /// Adds the deltas, saturating in 64 bits and stopping at 0.
  void add(int64_t pendingDelta, int64_t archiveDelta, int64_t byteDelta);
  void encode(unsigned char (&bytes)[kSize]) const;
  /// A record of the bytes read; an invalid one (wrong magic, negative counters) when they are not logdata.
  static QelLogData decode(const unsigned char* bytes, size_t count);
};

enum class QelLogDataRead {
  Read,     ///< read (or the file does not exist yet: the default record)
  Invalid,  ///< the file holds no valid record
  Busy,     ///< held by another process past the timeout, or unreadable
};

QelLogDataRead readLogData(const QelLogPlace& place, QelLogData& data, std::chrono::milliseconds timeout);
/// Writes only a valid record.
bool writeLogData(const QelLogPlace& place, const QelLogData& data, std::chrono::milliseconds timeout);
/// Adds the deltas to the record in the file under one exclusive open; an invalid record starts from default.
bool updateLogData(const QelLogPlace& place, int64_t pendingDelta, int64_t archiveDelta, int64_t byteDelta,
                   std::chrono::milliseconds timeout);

/// One index line's entry.
struct QelLogEntry {
  std::u16string categoryFolder;
  std::u16string path;  ///< full path
  uint64_t size = 0;
};

/// The line for an entry; nothing when its path has no separator or its texts have no UTF-8 form.
std::optional<std::string> formatIndexLine(const QelLogEntry& entry);
/// The entry of a line (without its line feed). Nothing for a line without two TABs, a size that is no
/// unsigned 32-bit decimal, or a name or folder that could leave the log folder: empty, ".", "..", or with a
/// separator.
std::optional<QelLogEntry> parseIndexLine(const QelLogPlace& place, std::string_view line);
/// The file name of an entry's path.
std::u16string entryName(const QelLogEntry& entry);

/// Lists a new pending log (size 0: its current size) in the pending index and counts it in logdata.
void appendIndexEntry(const QelLogPlace& place, std::u16string_view path, uint64_t size);

/// Whether a new log file may be created now: the process's category writes files, the log folder exists,
/// the pending count and counted bytes are within their settings, and the disk has room.
bool mayCreateLog(const QelLogPlace& place);

/// Free and total MiB of the disk of `path` or, when it does not exist yet, of its nearest existing folder,
/// as `place` sees disks.
struct QelDiskSpace {
  int64_t totalMiB;
  int64_t freeMiB;
};
std::optional<QelDiskSpace> queryDiskSpace(const QelLogPlace& place, std::u16string_view path);

}  // namespace vindral
