// The log cleaner: on a thread of its own, compresses the pending logs, rescans the log folder at most once a
// day (in the designated hosts), and deletes the oldest archives in batches while the archive count, their
// size or the free disk space is beyond its limits. One cleaner works at a time across the user's processes.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "log/LogStorage.h"

namespace vindral {

class QelLogHeaderBlock;
class QelLogPlace;

/// Index entries by file name, oldest first (names begin with their time).
using QelLogIndex = std::map<std::u16string, QelLogEntry>;

class QelLogCleaner {
 public:
  static constexpr int kStepPercent = 30;
  /// A start is refused while the process's resident memory exceeds this.
  static constexpr uint64_t kMaxResidentMiB = 1024;
  /// Compressions of one log that may fail in a process before the log is left out of the pending index.
  static constexpr int kMaxCompressFailures = 3;

  /// Reads the limits from the place's settings. `header` (optional) names the file this process writes,
  /// which is never compressed. Both outlive the cleaner.
  QelLogCleaner(QelLogPlace& place, const QelLogHeaderBlock* header);
  /// Stops the worker between two files and waits for it.
  virtual ~QelLogCleaner();
  QelLogCleaner(const QelLogCleaner&) = delete;
  QelLogCleaner& operator=(const QelLogCleaner&) = delete;

  /// Starts a run on a new thread unless one runs, the process is too big, another cleaner works or the
  /// process is exiting. Returns at once.
  void start();
  /// From now on no cleaner of this process starts: the process is exiting, maybe under the system's loader
  /// lock, where no new thread can begin and waiting for one would only stall the exit. Thread-safe.
  static void refuseStartsForExit() noexcept;
  /// Waits until the current run, if any, has ended (for tests and for owners that want a finished clean).
  void wait();
  /// The run itself, on the calling thread.
  void run();

 private:
  bool checkLowDisk();
  void compressPending();
  void rescanIfDue();
  void clean();
  enum class Deletion { Deleted, Dropped, Kept };
  /// Deletes the archive at `it` and moves `it` on.
  Deletion deleteArchive(QelLogIndex::iterator& it);
  void cleanByCount();
  void cleanBySize();
  bool loadIndex(QelLogIndex& index, std::u16string_view which, bool emptyIt);
  bool rewriteIndex(const QelLogIndex& index, std::u16string_view which);
  void appendLines(const QelLogIndex& index, std::u16string_view which);
  bool stopped() const { return m_stopRequested.load(std::memory_order_acquire); }

  QelLogPlace& m_place;
  const QelLogHeaderBlock* m_header;
  std::mutex m_mutex;
  std::condition_variable m_pause;
  std::thread m_thread;
  std::atomic<bool> m_running{false};
  std::atomic<bool> m_stopRequested{false};
  int64_t m_minDiskMiB;
  int64_t m_maxBytes;
  int64_t m_maxCount;
  bool m_lowDisk = false;
  bool m_mayRescan;
  int64_t m_diskTotalMiB = 0;
  int64_t m_diskFreeMiB = 0;
  QelLogData m_counters;
  QelLogIndex m_pendingLogs;
  QelLogIndex m_archives;
  QelLogIndex m_deletedArchives;
};

/// Starts `cleaner`, making it first when there is none; without memory for one there is no clean.
void startCleaner(std::unique_ptr<QelLogCleaner>& cleaner, QelLogPlace& place,
                  const QelLogHeaderBlock* header) noexcept;

}  // namespace vindral
