#include "graph/Logging.h"

#include <cstdlib>
#include <mutex>
#include <new>

#include "log/LogPlace.h"
#include "log/QelLog.h"
#include "productenv/AppData.h"
#include "productenv/ProductConfig.h"

namespace vindral {

namespace {

/// The switch, read from an object of its own that is gone again afterwards, so that a host which loads and
/// unloads the library without ever logging is left with nothing of it.
bool readWriteLogSwitch() noexcept {
  try {
    const auto config = ZProductConfig::create(processProductConfigSources());
    return config->getBool(u"Support/WriteLog");
  } catch (...) {
    return false;
  }
}

/// The process's log object behind the front end's gate.
class ProcessLog final : public LogTarget {
 public:
  bool shouldLog(int level) const noexcept override {
    static const bool writeLog = readWriteLogSwitch();
    return writeLog && level <= log().effectiveLevel();
  }

  void write(const LogRecord& record) noexcept override {
    // The message is formatted already: no arguments, so it is copied as it stands.
    log().log(record.level, record.sourceFile, record.line, record.function, record.module, record.text);
  }

  /// At the end of the process. The object stays alive (threads may still write) unless a leak detector
  /// watches the process; its records written so far are stored first.
  static void atExit() noexcept;

 private:
  /// Made at the first record that passes the gate, so that a process that never logs never looks for its log
  /// folder.
  QelLog& log() const {
    std::call_once(m_once, [this] { m_log = std::make_unique<QelLog>(QelLogPlace::process()); });
    return *m_log;
  }

  mutable std::once_flag m_once;
  mutable std::unique_ptr<QelLog> m_log;
};

ProcessLog* processLog = nullptr;

void ProcessLog::atExit() noexcept {
  ProcessLog* const target = processLog;
  if (!target || !target->m_log) return;
  if (isLeakDetectorLoaded()) {
    target->m_log->atExit();  // the records so far are stored first, as on the other way out
    processLog = nullptr;
    target->m_log.reset();
    return;
  }
  target->m_log->atExit();
}

LogTarget* createProcessLog() noexcept {
  // In static storage and never destroyed: threads may still log while the process ends.
  alignas(ProcessLog) static unsigned char storage[sizeof(ProcessLog)];
  processLog = new (storage) ProcessLog();
  std::atexit(&ProcessLog::atExit);
  return processLog;
}

}  // namespace

LogTarget** getLogger() noexcept {
  static LogTarget* logger = createProcessLog();
  return &logger;
}

}  // namespace vindral
