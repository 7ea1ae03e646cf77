#include "log/LogAppender.h"

#include <cstring>

#include "log/LogHeader.h"
#include "log/LogRecord.h"
#include "platform/process.h"
#include "platform/text.h"

namespace vindral {

QelLogAppender::~QelLogAppender() = default;

bool QelLogAppender::open() {
  const bool own = openOwn();
  return m_next ? m_next->open() : own;
}

void QelLogAppender::close() {
  m_enabled.store(false, std::memory_order_release);
  closeOwn();
  if (m_next) m_next->close();
}

int QelLogAppender::append(unsigned char* record) {
  const int own = storeHere(record);
  return m_next ? m_next->append(record) : own;
}

int QelLogAppender::storeHere(unsigned char* record) {
  if (m_screened) {
    if (!enabled()) return m_disabledAnswer;
    if (!isRecordComplete(record)) return QelAppend_BadRecord;
  }
  return store(record);
}

void QelLogAppender::appendOrFallBack(std::unique_ptr<QelLogAppender>& chain, unsigned char* record,
                                      QelLogHeaderBlock* header) noexcept {
  try {
    if (!chain || chain->append(record) != QelAppend_Failed) return;
    chain->close();
    chain.reset();
    chain = std::make_unique<QelLogMemoryAppender>(0, header);
    static_cast<void>(chain->open());          // silent: a ring that could not be had refuses records
    static_cast<void>(chain->append(record));  // silent: memory is the last place a record can go
  } catch (const std::exception&) {
    chain.reset();  // silent: without memory for a chain records are dropped
  }
}

void QelLogAppender::setNext(std::unique_ptr<QelLogAppender> next) {
  m_next.reset();
  m_next = std::move(next);
}

QelLogMemoryAppender::QelLogMemoryAppender(size_t requestedSize, QelLogHeaderBlock* header)
    : QelLogAppender(QelAppend_Disabled), m_header(header), m_ringSize(requestedSize) {}

bool QelLogMemoryAppender::openOwn() {
  if (m_ring) return true;
  const size_t size = (m_ringSize == 0 || m_ringSize > kMaxSize) ? kDefaultSize : m_ringSize;
  m_ring = platform::MappedMemory::allocate(size + 2 * kMarkSize);
  m_ringSize = size + 2 * kMarkSize;
  if (m_ring) {
    std::memcpy(m_ring.data(), "QL20", kMarkSize);
    m_writePosition = kMarkSize;
    m_room = size;
  }
  if (m_header) m_header->setRegion(m_ring.data(), m_ringSize);
  return static_cast<bool>(m_ring);
}

int QelLogMemoryAppender::store(unsigned char* record) {
  if (!m_ring) return QelAppend_BadRecord;
  static_cast<void>(scrambleRecord(record));  // silent: false only for an enciphered record, kept as it is
  const size_t length = record::length(record);
  if (m_room < length) {
    // The room before the wrap always keeps 4 bytes beyond it for the mark.
    std::memcpy(m_ring.data() + m_writePosition, "golq", kMarkSize);
    m_writePosition = kMarkSize;
    m_room = m_ringSize - 2 * kMarkSize;
  }
  if (m_room >= length) {
    std::memcpy(m_ring.data() + m_writePosition, record, length);
    m_writePosition += length;
    m_room -= length;
  }
  return QelAppend_Stored;
}

int QelLogSystemAppender::store(unsigned char* record) {
  if (record::flags(record) != record::kFlagText) return QelAppend_BadRecord;
  const size_t length = record::length(record);
  const std::string_view text(reinterpret_cast<const char*>(record) + record::kHeaderSize,
                              length > record::kHeaderSize ? length - record::kHeaderSize : 0);
  platform::debugOutput(platform::utf8ToUtf16(text));
  return QelAppend_Stored;
}

}  // namespace vindral
