#include "log/LogAsyncAppender.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <vector>

#include "log/LogBuffer.h"
#include "log/LogCleaner.h"
#include "log/LogPlace.h"
#include "log/LogRecord.h"
#include "platform/module.h"

namespace vindral {

namespace {
int64_t nowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}
}  // namespace

// Shared by the appender and its writer thread, so that a writer that outlives the wait in `close` still
// finds its pool and inner chain.
struct QelLogAsyncAppender::State {
  std::shared_ptr<QelLogBuffer> buffer;
  QelLogHeaderBlock* header;
  QelLogPlace* place;

  // Every append and every stop bumps `posted`; the writer waits for it to move past the value it saw before
  // its last drain, so a record appended at any moment is drained without a further one.
  std::atomic<uint64_t> posted{0};
  // Set while the writer waits, so that a post wakes it with a system call only then. Both sides use
  // sequentially consistent order: a post either sees the writer asleep or the writer sees the post.
  std::atomic<bool> sleeping{false};
  std::atomic<bool> running{true};

  std::mutex mutex;  // guards everything below; taken before the pool's mutex
  std::condition_variable done;
  uint64_t drainedUpTo = 0;  ///< the `posted` value that the last drain started from
  bool finished = false;     ///< the writer has made its last drain
  bool closeInnerAtEnd = false;
  std::unique_ptr<QelLogAppender> inner;
  std::vector<unsigned char*> queue;
  size_t queuePosition = 0;

  void post() {
    posted.fetch_add(1, std::memory_order_seq_cst);
    if (sleeping.load(std::memory_order_seq_cst)) posted.notify_all();
  }

  void sleepWhile(uint64_t seen) {
    sleeping.store(true, std::memory_order_seq_cst);
    if (posted.load(std::memory_order_seq_cst) == seen) posted.wait(seen, std::memory_order_acquire);
    sleeping.store(false, std::memory_order_relaxed);
  }

  /// Stores complete records in order, stopping at the first that is still being written; records handed out
  /// while it works are taken too, so that nothing posted before the drain began is left behind. Under
  /// `mutex`.
  void drain() {
    for (;;) {
      if (queue.empty()) {
        buffer->takeUsed(queue);
        queuePosition = 0;
        if (queue.empty()) return;
      }
      // Stored blocks go back to the pool together, under one lock, when the pass ends.
      const size_t first = queuePosition;
      for (; queuePosition < queue.size(); ++queuePosition) {
        unsigned char* record = queue[queuePosition];
        if (!record) continue;
        if (!isRecordComplete(record)) break;
        if (inner && inner->append(record) == QelAppend_Failed) {
          inner->close();
          inner.reset();
          inner = std::make_unique<QelLogMemoryAppender>(0, header);
          inner->open();
          inner->append(record);
        }
      }
      buffer->releaseBlocks(queue, first, queuePosition);
      if (queuePosition < queue.size()) return;  // held back by a record still being written
      queue.clear();
      queuePosition = 0;
    }
  }

  void run() {
    int64_t cleanTime = 0;
    std::unique_ptr<QelLogCleaner> cleaner;
    if (place && place->mayScheduleClean()) {
      cleanTime = place->computeNextCleanTime();
      if (cleanTime > 0) cleaner = std::make_unique<QelLogCleaner>(*place, header);
    }
    for (;;) {
      if (cleaner && cleanTime > 0 && cleanTime < nowSeconds()) {
        cleaner->start();
        cleanTime = 0;
      }
      const uint64_t seen = posted.load(std::memory_order_acquire);
      {
        const std::lock_guard lock(mutex);
        if (!running.load(std::memory_order_acquire)) break;
        drain();
        drainedUpTo = seen;
      }
      done.notify_all();
      sleepWhile(seen);
    }
    {
      const std::lock_guard lock(mutex);
      drain();
      drainedUpTo = posted.load(std::memory_order_acquire);
      finished = true;
      if (closeInnerAtEnd && inner) inner->close();
      done.notify_all();
    }
    cleaner.reset();  // waits for a running clean, which stops between two files
  }
};

QelLogAsyncAppender::QelLogAsyncAppender(std::shared_ptr<QelLogBuffer> buffer,
                                         std::unique_ptr<QelLogAppender> inner, QelLogHeaderBlock* header,
                                         QelLogPlace* place)
    : m_state(std::make_shared<State>()) {
  m_state->buffer = std::move(buffer);
  m_state->header = header;
  m_state->place = place;
  m_state->inner = std::move(inner);
  m_state->queue.reserve(m_state->buffer->listCapacity());
}

QelLogAsyncAppender::~QelLogAsyncAppender() {
  stopWriter(false);
}

bool QelLogAsyncAppender::openOwn() {
  {
    const std::lock_guard lock(m_state->mutex);
    if (m_state->inner) m_state->inner->open();
  }
  if (m_started) return true;
  m_started = true;
  // The writer runs this library's code: keep the library loaded for as long as the process runs.
  platform::pinOwnModule();
  try {
    m_writer = std::thread([state = m_state] { state->run(); });
    m_hasWriter.store(true, std::memory_order_release);
  } catch (const std::system_error&) {
  } catch (const std::bad_alloc&) {
  }
  return true;
}

bool QelLogAsyncAppender::hasWriter() const {
  return m_hasWriter.load(std::memory_order_acquire);
}

int QelLogAsyncAppender::store(unsigned char*) {
  if (!hasWriter()) {
    // No writer could be started: store on the logging thread rather than let the pool fill up.
    const std::lock_guard lock(m_state->mutex);
    m_state->drain();
    return QelAppend_Stored;
  }
  m_state->post();
  return QelAppend_Stored;
}

bool QelLogAsyncAppender::flush(std::chrono::milliseconds timeout) {
  State& state = *m_state;
  if (!hasWriter()) {
    const std::lock_guard lock(state.mutex);
    state.drain();
    return true;
  }
  const uint64_t target = state.posted.fetch_add(1, std::memory_order_seq_cst) + 1;
  state.posted.notify_all();
  std::unique_lock lock(state.mutex);
  return state.done.wait_for(lock, timeout, [&] { return state.finished || state.drainedUpTo >= target; });
}

void QelLogAsyncAppender::closeOwn() {
  stopWriter(true);
}

void QelLogAsyncAppender::stopWriter(bool closeInner) {
  State& state = *m_state;
  bool finished = true;
  if (m_writer.joinable()) {
    std::unique_lock lock(state.mutex);
    state.running.store(false, std::memory_order_release);
    state.post();
    finished = state.done.wait_for(lock, kStopWait, [&] { return state.finished; });
    // A writer still busy closes the chain itself when it is done; this thread never touches it meanwhile.
    if (!finished) state.closeInnerAtEnd = closeInner;
  }
  if (finished && closeInner) {
    const std::lock_guard lock(state.mutex);
    if (state.inner) state.inner->close();
  }
  if (m_writer.joinable()) {
    m_hasWriter.store(false, std::memory_order_release);
    if (finished)
      m_writer.join();
    else
      m_writer.detach();
  }
}

}  // namespace vindral
