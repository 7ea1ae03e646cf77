// The appender chain: each appender stores a record its own way and hands the same record to the next one;
// the chain answers with the result of its last appender. The head owns the whole chain.
#pragma once

#include <atomic>
#include <memory>

#include "platform/memory.h"

namespace vindral {

class QelLogHeaderBlock;

/// What `append` answers.
enum QelAppendResult : int {
  QelAppend_Stored = 0,     ///< stored, or accepted for storing
  QelAppend_Failed = 1,     ///< storing failed: the chain's owner replaces the chain by a memory appender
  QelAppend_BadRecord = 2,  ///< null or incomplete record
  QelAppend_Disabled = 3,   ///< a closed memory or system appender
};

/// The base of every appender. It owns the chain rules; a subclass supplies its own step. Appenders are
/// called by one thread at a time (the writer thread, or the logging thread under the log object's mutex).
class QelLogAppender {
 public:
  /// An appender whose own step sees every record.
  QelLogAppender() = default;
  /// Destroys the rest of the chain.
  virtual ~QelLogAppender();
  QelLogAppender(const QelLogAppender&) = delete;
  QelLogAppender& operator=(const QelLogAppender&) = delete;

  /// Opens this appender, then the rest of the chain; the last appender's result.
  bool open();
  /// Disables this appender for good, then closes the rest of the chain.
  void close();
  /// Stores the record here, then passes it on; the last appender's result.
  int append(unsigned char* record);
  /// Appends `record` to `chain`. When storing failed, the chain is closed and a memory appender (with
  /// `header`) takes its place and stores the record. Out of memory anywhere leaves no chain: from then on
  /// the caller drops records.
  static void appendOrFallBack(std::unique_ptr<QelLogAppender>& chain, unsigned char* record,
                               QelLogHeaderBlock* header) noexcept;

  /// Destroys the current next appender and puts `next` in its place.
  void setNext(std::unique_ptr<QelLogAppender> next);
  QelLogAppender* next() const { return m_next.get(); }
  std::unique_ptr<QelLogAppender> takeNext() { return std::move(m_next); }
  bool enabled() const { return m_enabled.load(std::memory_order_acquire); }

 protected:
  /// An appender that stores records itself: while it is disabled `append` answers `disabledAnswer` for
  /// it, and for an incomplete record QelAppend_BadRecord, without calling its own step.
  explicit QelLogAppender(int disabledAnswer) : m_screened(true), m_disabledAnswer(disabledAnswer) {}

  /// Disables the appender for good without closing the chain.
  void disable() { m_enabled.store(false, std::memory_order_release); }
  virtual bool openOwn() { return true; }
  /// Called by `close` after `enabled` was cleared and before the rest of the chain is closed.
  virtual void closeOwn() {}
  /// The appender's own step; its result stands when the appender is last.
  virtual int store(unsigned char* record) = 0;

 private:
  /// This appender's answer: the screening's, else its own step's.
  int storeHere(unsigned char* record);

  bool m_screened = false;
  int m_disabledAnswer = QelAppend_Disabled;
  std::atomic<bool> m_enabled{true};
  std::unique_ptr<QelLogAppender> m_next;
};

/// A ring of records in memory, the fallback whenever storing fails: "QL20", then records one after another;
/// a record that does not fit writes "golq" and writing restarts over the oldest records at offset 4. The
/// header block, when there is one, points at the ring.
class QelLogMemoryAppender final : public QelLogAppender {
 public:
  static constexpr size_t kDefaultSize = 2048000;
  static constexpr size_t kMaxSize = 10240000;
  static constexpr size_t kMarkSize = 4;

  /// `requestedSize` 0 or above kMaxSize means kDefaultSize.
  explicit QelLogMemoryAppender(size_t requestedSize, QelLogHeaderBlock* header = nullptr);

  const unsigned char* ring() const { return m_ring.data(); }
  /// Bytes of the ring including the 8 bytes of the two marks.
  size_t ringSize() const { return m_ringSize; }
  size_t writeOffset() const { return m_writePosition; }
  size_t room() const { return m_room; }

 private:
  bool openOwn() override;
  int store(unsigned char* record) override;

  QelLogHeaderBlock* m_header;
  platform::MappedMemory m_ring;
  size_t m_writePosition = 0;
  size_t m_room = 0;
  size_t m_ringSize;
};

/// Shows each plain record's text on the debugger output. Must stand before the appenders that scramble
/// records in place.
class QelLogSystemAppender final : public QelLogAppender {
 public:
  QelLogSystemAppender() : QelLogAppender(QelAppend_Disabled) {}

 private:
  int store(unsigned char* record) override;
};

}  // namespace vindral
