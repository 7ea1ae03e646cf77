// The log object: takes a pool block for each record, formats it there and hands it to its appender chain,
// which it builds at the first record. With the fixed flags the chain is a writer thread feeding mapped log
// files, so a logging thread only formats and wakes the writer.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>

#include "log/LogAppender.h"
#include "log/LogBuffer.h"
#include "log/LogHeader.h"
#include "log/LogRecord.h"
#include "platform/shared_file.h"

namespace vindral {

class QelLogCleaner;
class QelLogPlace;

/// Bits of the appender flags: which appenders the chain gets, in this order.
enum QelAppenderFlag : int {
  QelAppender_Async = 0x01,        ///< the chain runs on a writer thread
  QelAppender_Memory = 0x02,       ///< an in-memory ring at the end
  QelAppender_Stream = 0x04,       ///< stream log files
  QelAppender_FileMapping = 0x08,  ///< mapped log files
  QelAppender_Encrypt = 0x10,      ///< the file appenders encipher their records
  QelAppender_System = 0x20,       ///< debugger output first (also set by the setting systemmode=1)
};

class QelLog {
 public:
  static constexpr int kDefaultFlags = QelAppender_Async | QelAppender_FileMapping;
  static constexpr int kNoOverride = 6;

  struct Options {
    int levelOverride = kNoOverride;  ///< 0 to 5: the threshold; anything else: the setting "level"
    std::u16string logName;           ///< name part of the log files (empty: the process name)
    int appenderFlags = kDefaultFlags;
  };

  /// Nothing is made but the pool until the first record. The place outlives the object.
  explicit QelLog(QelLogPlace& place, Options options);
  explicit QelLog(QelLogPlace& place) : QelLog(place, Options()) {}
  /// Destroys the chain (the writer is stopped first, open files are closed with their mark).
  ~QelLog();
  QelLog(const QelLog&) = delete;
  QelLog& operator=(const QelLog&) = delete;

  /// The level threshold: records of this level or lower are written.
  int effectiveLevel() const;

  /// Formats one record and writes it. Safe from any thread; never throws, never waits for storage in
  /// asynchronous mode. Arguments are printf-ready; without any, the format is written literally.
  template <class... Args>
  void log(int level, const char* sourceFile, int line, const char* function, const char* module,
           const char* format, const Args&... args) noexcept {
    unsigned char* block = m_buffer->getBlock();
    if (!block) return reportNoBlock();
    QelRecordWriter writer{block, 0, m_buffer->blockSize()};
    formatRecord(writer, level, sourceFile, line, function, module, format, args...);
    write(block);
  }

  /// Hands a complete record block of this object's pool to the chain (building it at the first call).
  void write(unsigned char* record) noexcept;

  /// Waits at most `timeout` until the records written so far are stored; for the end of the process, when
  /// the object is left alive. True when they are.
  bool flush(std::chrono::milliseconds timeout) noexcept;
  /// Stores on the calling thread what is complete and not stored yet, waiting for each lock at most until
  /// `wait` has passed and never for the writer; for the end of a process whose other threads the system
  /// has ended. True when everything was stored.
  bool storeHere(std::chrono::milliseconds wait) noexcept;
  /// At the end of the process: a bounded flush (where the other threads have been ended already, a store on
  /// this thread with bounded waits), then the published name is given up.
  void atExit() noexcept;

  /// Null until the first record.
  const QelLogHeaderBlock* header() const { return m_header.get(); }
  QelLogBuffer& buffer() { return *m_buffer; }
  bool synchronous() const { return m_synchronous; }
  /// The head of the chain (for inspection while no record is written).
  QelLogAppender* appenders() const { return m_appenders.get(); }

 private:
  void firstWrite();
  void setupAppenders();
  void reportNoBlock() noexcept;

  QelLogPlace& m_place;
  std::mutex m_mutex;
  bool m_synchronous = true;
  bool m_encrypt = false;
  bool m_systemModeRead = false;
  int m_levelOverride;
  std::u16string m_logName;
  int m_appenderFlags;
  std::shared_ptr<QelLogBuffer> m_buffer;
  std::unique_ptr<QelLogAppender> m_appenders;
  std::shared_ptr<QelLogHeaderBlock> m_header;  ///< shared with a writer thread that may outlive the object
  platform::NamedMemory m_published;
  int64_t m_nextCleanTime = 0;  ///< synchronous mode: when the next clean starts; 0 for none
  std::unique_ptr<QelLogCleaner> m_cleaner;
  std::once_flag m_firstWrite;
  std::atomic<bool> m_hasChain{false};
};

}  // namespace vindral
