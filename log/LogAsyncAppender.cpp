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

// Shared by the appender and its writer thread, so that a writer that outlives the wait in `close` still
// finds its pool and inner chain.
struct QelLogAsyncAppender::State {
  std::shared_ptr<QelLogBuffer> buffer;
  std::shared_ptr<QelLogHeaderBlock> header;  // before `inner`, whose appenders may point at it
  QelLogPlace* place;

  // Every append, flush and stop bumps `posted`; the writer drains until it has seen no new post, so a record
  // appended at any moment is stored without a further one.
  std::atomic<uint64_t> posted{0};
  // What the writer is doing, so that a post makes a system call only when the writer needs waking (a wake
  // costs the logging thread more than formatting a record). After a drain the writer naps for kNap, since
  // records tend to come in bursts; a post does not wake it then, unless the pool is filling up. A nap
  // without posts ends in a sleep, which the next post ends. Whoever moves the mode from Napping or Sleeping
  // to Running wakes the writer. Post and writer use sequentially consistent order: either the post sees the
  // writer asleep, or the writer sees the post before it sleeps.
  enum Mode : int { Running, Napping, Sleeping };
  std::atomic<int> mode{Running};
  std::atomic<bool> urgent{false};  ///< a flush or stop waits: no nap before the next drain
  std::atomic<bool> running{true};
  std::mutex wakeMutex;  // only for the waits on `wake`; never held while anything else is taken
  std::condition_variable wake;

  // Held only for a moment, never while storing, so that a flush or a stop waits no longer than it means to.
  std::mutex doneMutex;
  std::condition_variable done;
  uint64_t drainedUpTo = 0;  ///< the `posted` value that the last drain started from
  bool finished = false;     ///< the writer has made its last drain
  bool closeInnerAtEnd = false;

  std::mutex mutex;  // held while storing; guards everything below; taken before the pool's mutex
  std::unique_ptr<QelLogAppender> inner;
  std::vector<unsigned char*> queue;
  size_t queuePosition = 0;

  /// How long the writer waits for further records before it sleeps.
  static constexpr std::chrono::microseconds kNap{1000};

  /// Counts a post and wakes the writer if it sleeps, or if it naps and `always` is set or more than half the
  /// pool's region is in use. The count after this post.
  uint64_t post(bool always) {
    const uint64_t count = posted.fetch_add(1, std::memory_order_seq_cst) + 1;
    if (always) urgent.store(true, std::memory_order_seq_cst);  // a writer still draining skips its nap
    int seen = mode.load(std::memory_order_seq_cst);
    while (seen == Sleeping || (seen == Napping && (always || buffer->usedCount() >= backlogWake()))) {
      if (mode.compare_exchange_weak(seen, Running, std::memory_order_seq_cst)) {
        wakeWriter();
        break;
      }
    }
    return count;
  }

  size_t backlogWake() const { return buffer->blockCount() / 2 + 1; }

  void wakeWriter() {
    // Through the mutex: a writer between its last look at `mode` and its wait is then already waiting.
    { const std::lock_guard lock(wakeMutex); }
    wake.notify_one();
  }

  /// The writer's rest after a drain that started at `seen`: a nap, then, when nothing came meanwhile, a
  /// sleep until the next post.
  void rest(uint64_t seen) {
    const auto woken = [this] { return mode.load(std::memory_order_seq_cst) == Running; };
    mode.store(Napping, std::memory_order_seq_cst);
    if (urgent.exchange(false, std::memory_order_seq_cst)) {
      int napping = Napping;
      mode.compare_exchange_strong(napping, Running, std::memory_order_seq_cst);
      return;
    }
    {
      std::unique_lock lock(wakeMutex);
      wake.wait_for(lock, kNap, woken);
    }
    int napping = Napping;
    if (!mode.compare_exchange_strong(napping, Sleeping, std::memory_order_seq_cst)) return;  // woken
    if (posted.load(std::memory_order_seq_cst) == seen) {
      std::unique_lock lock(wakeMutex);
      wake.wait(lock, woken);
      return;
    }
    // Posts came during the nap: drain them. A post that saw Sleeping meanwhile has set Running already.
    int sleeping = Sleeping;
    mode.compare_exchange_strong(sleeping, Running, std::memory_order_seq_cst);
  }

  /// Stores complete records in order, stopping at the first that is still being written: first what is left
  /// of the queue, then the blocks listed as used now, taken once, so that every record posted before the
  /// drain began is stored (records posted meanwhile wait for the next drain; taking them too would only make
  /// the writer chase the logging threads for the pool's lock). False when a record still being written held
  /// it back: the records behind it wait for that record's own post. Under `mutex`. The pool's lock is waited
  /// for until `deadline` only; without it the drain ends there, false.
  bool drain(const LockDeadline& deadline = std::nullopt) {
    for (bool taken = false;;) {
      if (queue.empty()) {
        if (taken) return true;
        if (!buffer->takeUsed(queue, deadline)) return false;
        taken = true;
        queuePosition = 0;
        if (queue.empty()) return true;
      }
      // Stored blocks go back to the pool together, with one lock, when the pass ends.
      const size_t first = queuePosition;
      for (; queuePosition < queue.size(); ++queuePosition) {
        unsigned char* record = queue[queuePosition];
        if (!record) continue;
        if (!isRecordComplete(record)) break;
        // Without a chain (out of memory) records are dropped, and their blocks still go back.
        QelLogAppender::appendOrFallBack(inner, record, header.get());
      }
      buffer->releaseBlocks(queue, first, queuePosition, deadline);
      if (queuePosition < queue.size()) return false;  // held back by a record still being written
      queue.clear();
      queuePosition = 0;
    }
  }

  /// The writer thread: runs the writer, and on an exception (out of memory) reports it finished, so that
  /// nobody waits for it.
  void runGuarded() noexcept {
    try {
      run();
    } catch (...) {
      {
        const std::lock_guard lock(doneMutex);
        finished = true;
      }
      done.notify_all();
    }
  }

  void run() {
    int64_t cleanTime = 0;
    std::unique_ptr<QelLogCleaner> cleaner;
    if (place && place->mayScheduleClean()) {
      cleanTime = place->computeNextCleanTime();
      try {
        if (cleanTime > 0) cleaner = std::make_unique<QelLogCleaner>(*place, header.get());
      } catch (const std::bad_alloc&) {
        cleanTime = 0;  // silent: no clean in this process
      }
    }
    for (;;) {
      if (cleaner && takeDueClean(cleanTime)) cleaner->start();
      const uint64_t seen = posted.load(std::memory_order_acquire);
      if (!running.load(std::memory_order_acquire)) break;
      bool whole = false;
      {
        const std::lock_guard lock(mutex);
        whole = drain();
      }
      // A flush is answered only when every record posted before it is stored, not when a record still
      // being written held the drain back.
      if (whole) {
        {
          const std::lock_guard lock(doneMutex);
          drainedUpTo = seen;
        }
        done.notify_all();
      }
      rest(seen);
    }
    const uint64_t seen = posted.load(std::memory_order_acquire);
    {
      const std::lock_guard lock(mutex);
      drain();
    }
    // A running clean stops between two files; the stop's bounded wait covers it, since the writer is
    // finished only after it.
    cleaner.reset();
    bool closeInner = false;
    {
      // Whoever waited for this has either seen it finished, or left the closing of the chain to it.
      const std::lock_guard lock(doneMutex);
      drainedUpTo = seen;
      finished = true;
      closeInner = closeInnerAtEnd;
    }
    done.notify_all();
    if (closeInner) {
      const std::lock_guard lock(mutex);
      if (inner) inner->close();
    }
  }
};

QelLogAsyncAppender::QelLogAsyncAppender(std::shared_ptr<QelLogBuffer> buffer,
                                         std::unique_ptr<QelLogAppender> inner,
                                         std::shared_ptr<QelLogHeaderBlock> header, QelLogPlace* place)
    : m_state(std::make_shared<State>()) {
  m_state->buffer = std::move(buffer);
  m_state->header = std::move(header);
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
    // silent: a chain that cannot open fails its first record, which then goes to memory
    if (m_state->inner) static_cast<void>(m_state->inner->open());
  }
  if (m_started) return true;
  m_started = true;
  // The writer runs this library's code: keep the library loaded for as long as the process runs.
  static_cast<void>(platform::pinOwnModule());  // silent: refused, the host keeps the library loaded or not
  try {
    m_writer = std::thread([state = m_state] { state->runGuarded(); });
    m_hasWriter.store(true, std::memory_order_release);
  } catch (const std::system_error&) {
    // silent: without a writer records are stored on the logging threads
  } catch (const std::bad_alloc&) {
    // silent: as above
  }
  return true;
}

bool QelLogAsyncAppender::hasWriter() const {
  return m_hasWriter.load(std::memory_order_acquire);
}

const QelLogAppender* QelLogAsyncAppender::innerChain() const {
  const std::lock_guard lock(m_state->mutex);
  return m_state->inner.get();
}

int QelLogAsyncAppender::store(unsigned char*) {
  if (!hasWriter()) {
    // No writer could be started: store on the logging thread rather than let the pool fill up.
    const std::lock_guard lock(m_state->mutex);
    m_state->drain();
    return QelAppend_Stored;
  }
  m_state->post(false);
  return QelAppend_Stored;
}

bool QelLogAsyncAppender::flush(std::chrono::milliseconds timeout) {
  State& state = *m_state;
  if (!hasWriter()) {
    const std::lock_guard lock(state.mutex);
    state.drain();
    return true;
  }
  const uint64_t target = state.post(true);
  std::unique_lock lock(state.doneMutex);
  return state.done.wait_for(lock, timeout, [&] { return state.finished || state.drainedUpTo >= target; });
}

bool QelLogAsyncAppender::storeHere(std::chrono::milliseconds wait) noexcept {
  State& state = *m_state;
  const LockDeadline deadline = std::chrono::steady_clock::now() + wait;
  std::unique_lock lock(state.mutex, std::defer_lock);
  if (!lockBefore(lock, deadline)) return false;
  return state.drain(deadline);
}

void QelLogAsyncAppender::closeOwn() {
  stopWriter(true);
}

void QelLogAsyncAppender::stopWriter(bool closeInner) {
  State& state = *m_state;
  bool finished = true;
  if (m_writer.joinable()) {
    state.running.store(false, std::memory_order_release);
    state.post(true);
    std::unique_lock lock(state.doneMutex);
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
