// Records and a recording appender for the appender tests.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "log/LogAppender.h"
#include "log/LogRecord.h"

namespace vindral::test {

/// A complete plain record with exactly `length` bytes, frame included, in its own block.
struct Block {
  explicit Block(size_t length, char fill = 'r') : bytes(2048, 0) {
    bytes[0] = 0xFF;
    bytes[1] = 0x01;
    bytes[2] = static_cast<unsigned char>(length & 0xFF);
    bytes[3] = static_cast<unsigned char>(length >> 8);
    std::memset(bytes.data() + 4, fill, length - 4);
  }
  unsigned char* data() { return bytes.data(); }
  std::vector<unsigned char> bytes;
};

/// Records what reaches it, in order, and answers a chosen result.
class RecordingAppender final : public QelLogAppender {
 public:
  explicit RecordingAppender(int result = QelAppend_Stored) : m_result(result) {}
  std::vector<std::string> texts() const {
    const std::lock_guard lock(m_mutex);
    return m_texts;
  }
  std::vector<unsigned> flags() const {
    const std::lock_guard lock(m_mutex);
    return m_flags;
  }
  /// Waits until `count` records have arrived, at most `timeout`; whether they have.
  bool waitFor(size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(m_mutex);
    return m_arrived.wait_for(lock, timeout, [&] { return m_texts.size() >= count; });
  }

 private:
  int store(unsigned char* record) override {
    if (!isRecordComplete(record)) return QelAppend_BadRecord;
    const std::lock_guard lock(m_mutex);
    m_flags.push_back(record[1]);
    const size_t length = record::length(record);
    m_texts.emplace_back(reinterpret_cast<const char*>(record) + 4, length > 4 ? length - 4 : 0);
    m_arrived.notify_all();
    return m_result;
  }
  int m_result;
  mutable std::mutex m_mutex;
  mutable std::condition_variable m_arrived;
  std::vector<std::string> m_texts;
  std::vector<unsigned> m_flags;
};

}  // namespace vindral::test
