#include "log/QelLog.h"

#include "log/LogAsyncAppender.h"
#include "log/LogCleaner.h"
#include "log/LogFileAppenders.h"
#include "log/LogPlace.h"
#include "log/LogReports.h"
#include "platform/process.h"

namespace vindral {

namespace {
constexpr int kLowestLevel = 0;
constexpr int kHighestLevel = 5;
/// How long the end of the process waits for the writer to store what was logged.
constexpr std::chrono::milliseconds kExitFlushWait{1000};
/// How long the end of the process waits for locks when the other threads, the writer among them, have been
/// ended: whoever held a lock then will never give it back.
constexpr std::chrono::milliseconds kExitLockWait{200};
}  // namespace

QelLog::QelLog(QelLogPlace& place, Options options)
    : m_place(place),
      m_levelOverride(options.levelOverride),
      m_logName(std::move(options.logName)),
      m_appenderFlags(options.appenderFlags),
      m_buffer(std::make_shared<QelLogBuffer>()) {}

QelLog::~QelLog() {
  m_cleaner.reset();
  m_appenders.reset();
}

int QelLog::effectiveLevel() const {
  if (m_levelOverride >= kLowestLevel && m_levelOverride <= kHighestLevel) return m_levelOverride;
  const int64_t level = m_place.settings().level();
  return level > INT32_MAX ? INT32_MAX : static_cast<int>(level);
}

void QelLog::reportNoBlock() noexcept {
  try {
    // silent: a report that cannot be sent is lost
    static_cast<void>(
        reportError(m_place, m_logName, kReportNoBlock, static_cast<int>(m_buffer->totalBlocks())));
  } catch (const std::bad_alloc&) {
    // silent: as above
  }
}

void QelLog::setupAppenders() {
  if (!m_systemModeRead) {
    m_systemModeRead = true;
    if (m_place.settings().systemMode()) m_appenderFlags |= QelAppender_System;
  }
  m_encrypt = (m_appenderFlags & QelAppender_Encrypt) != 0;

  QelLogAppender* last = nullptr;
  const auto add = [&](std::unique_ptr<QelLogAppender> appender) {
    QelLogAppender* added = appender.get();
    if (last)
      last->setNext(std::move(appender));
    else
      m_appenders = std::move(appender);
    last = added;
  };
  if (m_appenderFlags & QelAppender_System) add(std::make_unique<QelLogSystemAppender>());
  if (m_appenderFlags & QelAppender_FileMapping)
    add(std::make_unique<QelLogFileMappingAppender>(m_place, m_header.get(), m_logName, 0, m_encrypt));
  if (m_appenderFlags & QelAppender_Stream)
    add(std::make_unique<QelLogFileAppender>(m_place, m_header.get(), m_logName, 0, m_encrypt));
  if ((m_appenderFlags & QelAppender_Memory) || !last)
    add(std::make_unique<QelLogMemoryAppender>(0, m_header.get()));

  if (m_appenderFlags & QelAppender_Async) {
    // Asynchronous only once the writer's appender exists: until then the chain stays behind its lock.
    m_appenders = std::make_unique<QelLogAsyncAppender>(m_buffer, std::move(m_appenders), m_header, &m_place);
    m_synchronous = false;
  }
}

void QelLog::firstWrite() {
  try {
    m_header = std::make_shared<QelLogHeaderBlock>(m_buffer->regionAddress(), m_buffer->regionSize());
    setupAppenders();
    if (m_appenders) {
      // silent: a chain that cannot open falls back at its first record
      static_cast<void>(m_appenders->open());
      m_published = publishHeaderAddress(*m_header, platform::currentProcessId());
    }
    if (m_synchronous && m_place.mayScheduleClean()) m_nextCleanTime = m_place.computeNextCleanTime();
  } catch (const std::bad_alloc&) {
    // silent: whatever could be made is used; without a chain records are dropped
  }
  m_hasChain = m_appenders != nullptr;
}

void QelLog::write(unsigned char* record) noexcept {
  std::call_once(m_firstWrite, [this] { firstWrite(); });
  if (!m_hasChain) {
    m_buffer->releaseBlock(record, true);
    return;
  }
  if (!m_synchronous) {
    static_cast<void>(m_appenders->append(record));  // silent: the writer answers for the records it stores
    return;
  }
  {
    const std::lock_guard lock(m_mutex);
    if (!m_appenders) {  // another thread's fallback found no memory for a chain
      m_buffer->releaseBlock(record, true);
      return;
    }
    QelLogAppender::appendOrFallBack(m_appenders, record, m_header.get());
    if (!m_appenders) m_hasChain = false;
    if (takeDueClean(m_nextCleanTime)) startCleaner(m_cleaner, m_place, m_header.get());
  }
  m_buffer->releaseBlock(record, true);
}

bool QelLog::flush(std::chrono::milliseconds timeout) noexcept {
  if (!m_hasChain || m_synchronous) return true;
  return static_cast<QelLogAsyncAppender*>(m_appenders.get())->flush(timeout);
}

bool QelLog::storeHere(std::chrono::milliseconds wait) noexcept {
  if (!m_hasChain || m_synchronous) return true;  // stored on the logging threads already
  return static_cast<QelLogAsyncAppender*>(m_appenders.get())->storeHere(wait);
}

void QelLog::atExit() noexcept {
  QelLogCleaner::refuseStartsForExit();
  // silent: what cannot be stored in the bounded wait is lost with the process
  if (platform::exitEndsOtherThreadsFirst())
    static_cast<void>(storeHere(kExitLockWait));
  else
    static_cast<void>(flush(kExitFlushWait));
  m_published.close();
}

}  // namespace vindral
