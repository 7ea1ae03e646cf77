// The asynchronous appender: logging threads only wake it; one writer thread takes the finished records from
// the pool, in the order their blocks were handed out, and stores them through the inner chain.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "log/LogAppender.h"

namespace vindral {

class QelLogBuffer;
class QelLogPlace;

class QelLogAsyncAppender final : public QelLogAppender {
 public:
  /// How long `close` and the destructor wait for the writer's last drain.
  static constexpr std::chrono::milliseconds kStopWait{300};

  /// Stores the records of `buffer` through `inner`; `header` (optional) is handed to a fallback memory
  /// appender, and kept, as the pool is, until the writer and the inner chain (which may point at it too) are
  /// gone. Nothing runs before `open`.
  /// With a `place` whose host may schedule cleans, the writer starts a cleaner once, at the first record
  /// after the scheduled clean time.
  QelLogAsyncAppender(std::shared_ptr<QelLogBuffer> buffer, std::unique_ptr<QelLogAppender> inner,
                      std::shared_ptr<QelLogHeaderBlock> header = nullptr, QelLogPlace* place = nullptr);
  /// Stops the writer as `close` does, without closing the inner chain, which is destroyed once the writer
  /// has let go of it.
  ~QelLogAsyncAppender() override;

  /// Waits at most `timeout` until every record that was complete when this was called has been handed to the
  /// inner chain; true when that happened. Safe from any thread.
  bool flush(std::chrono::milliseconds timeout);
  /// Stores, on the calling thread, the records that are complete and not stored yet, in order (a record
  /// still being written holds back those behind it); waits for each lock at most until `wait` has passed
  /// and never for the writer. For the end of a process whose other threads the system has ended, maybe
  /// holding a lock or in the middle of a record. True when every record was stored.
  bool storeHere(std::chrono::milliseconds wait) noexcept;
  /// Whether a writer thread is running (false also when it could not be started; records are then stored
  /// on the logging thread).
  bool hasWriter() const;
  /// The head of the inner chain that does the storing (for inspection while no record is written).
  const QelLogAppender* innerChain() const;

  struct State;

 private:
  bool openOwn() override;
  void closeOwn() override;
  /// Wakes the writer and answers Stored; never waits for storage.
  int store(unsigned char* record) override;
  void stopWriter(bool closeInner);

  std::shared_ptr<State> m_state;
  std::thread m_writer;                  // touched only by the thread that opens and closes
  std::atomic<bool> m_hasWriter{false};  // read by logging threads
  bool m_started = false;
};

}  // namespace vindral
