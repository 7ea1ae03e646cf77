// The logging front end: every failure record of the runtime and the nodes passes through logMessage.
#pragma once

#include "graph/Format.h"

namespace vindral {

enum LogLevel : int {
  LogLevel_Fatal = 0,
  LogLevel_Error = 1,
  LogLevel_Warning = 2,
  LogLevel_Info = 3,
  LogLevel_Debug = 4,
  LogLevel_Perform = 5,
};

/// The module name every record of this library carries.
inline constexpr const char* kModuleName = "vindral";

/// One record as handed to the log object. The pointers are valid for the call only.
struct LogRecord {
  int level;
  const char* sourceFile;
  int line;
  const char* function;
  const char* module;
  const char* text;  ///< the formatted message
};

/// What the front end hands records to. Implementations are safe to call from any thread and never throw.
class LogTarget {
 public:
  /// Whether a record of `level` is written at all; asked before the record is formatted.
  virtual bool shouldLog(int level) const noexcept = 0;
  virtual void write(const LogRecord& record) noexcept = 0;

 protected:
  ~LogTarget() = default;
};

/// The address of the process-wide pointer to the log object. The first call makes the process's log object,
/// which writes only while the product configuration's "Support/WriteLog" is true (read once per process),
/// records up to its level threshold; it starts its files and threads at the first record it writes.
LogTarget** getLogger() noexcept;

/// Whether a record of `level` is written through `logger`.
inline bool shouldLog(LogTarget** logger, int level) noexcept {
  return (*logger)->shouldLog(level);
}

/// Writes one record when the gate lets it through; does nothing otherwise, and never fails towards the
/// caller. The message is formatted from `format` and `args` as ErrorMsg formats it: a format without
/// arguments is written verbatim.
template <class... Args>
void logMessage(LogTarget** logger, int level, const char* sourceFile, int line, const char* function,
                const char* module, const char* format, const Args&... args) noexcept {
  if (!logger || !*logger || !shouldLog(logger, level)) return;
  char text[2048];
  if (formatMessage(text, sizeof text, format, args...) < 0) return;
  (*logger)->write(LogRecord{level, sourceFile, line, function, module, text});
}

}  // namespace vindral
