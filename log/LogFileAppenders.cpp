#include "log/LogFileAppenders.h"

#include "log/LogCleaner.h"
#include "log/LogHeader.h"
#include "log/LogPlace.h"
#include "log/LogRecord.h"
#include "log/LogStorage.h"
#include "platform/filesystem.h"
#include "platform/memory.h"

namespace vindral {

namespace {

constexpr const char kOpenMark[] = "QL20";
constexpr const char kCloseMark[] = "golq";
/// A whole block's record, padded, with its frame.
constexpr size_t kCipherCapacity = 2048 + 16 + 4;
/// New names tried when another log object created the file first.
constexpr int kCreateAttempts = 16;

/// The bytes an appender stores for a record: enciphered into `cipher` when asked and possible, else the
/// record itself, scrambled in place.
struct Stored {
  const unsigned char* bytes;
  size_t length;
};
Stored protect(unsigned char* record, bool encrypt, std::vector<unsigned char>& cipher) {
  if (encrypt && encipherRecord(record, cipher) && !cipher.empty()) return {cipher.data(), cipher.size()};
  static_cast<void>(scrambleRecord(record));  // silent: false only for an enciphered record, kept as it is
  return {record, record::length(record)};
}

}  // namespace

QelMappedFile::Outcome QelMappedFile::mapFile(const std::u16string& path, uint32_t size) {
  void* preferred = (size == m_size && m_view) ? m_view.data() : nullptr;
  close();
  platform::OpenFailure failure;
  m_file = platform::SharedFile::open(path, platform::FileSharing::Shared, platform::FileCreation::CreateNew,
                                      &failure);
  if (!m_file) return failure == platform::OpenFailure::Exists ? Outcome::Exists : Outcome::Failed;
  m_path = path;
  m_size = size;
  // Storage first: writing through the view can then never meet a full disk.
  if (m_file.reserve(size)) m_view = m_file.map(size, preferred);
  if (!m_view) {
    m_file.close();
    // silent: a file left over stays unlisted, the rescan finds it
    static_cast<void>(platform::deleteFile(path));
    m_size = 0;
    return Outcome::Failed;
  }
  return Outcome::Mapped;
}

void QelMappedFile::close() {
  m_view.unmap();
  if (m_file) {
    // silent: a file not cut keeps zeros after its mark, which readers pass over
    if (m_usedLength > 0 && m_usedLength < m_size) static_cast<void>(m_file.resize(m_usedLength));
    m_file.close();
  }
  m_usedLength = 0;
}

QelLogFileMappingAppender::QelLogFileMappingAppender(QelLogPlace& place, QelLogHeaderBlock* header,
                                                     std::u16string logName, uint32_t fileSize, bool encrypt)
    : QelLogAppender(QelAppend_Failed),
      m_place(place),
      m_header(header),
      m_logName(std::move(logName)),
      m_mappedFile(std::make_unique<QelMappedFile>()),
      m_fileSize(fileSize),
      m_encrypt(encrypt) {
  m_cipherBuffer.reserve(kCipherCapacity);
}

QelLogFileMappingAppender::~QelLogFileMappingAppender() {
  closeCurrentFile();
  m_cleaner.reset();
}

bool QelLogFileMappingAppender::openOwn() {
  if (m_fileSize == 0 || m_fileSize > kLogFileSize) m_fileSize = kLogFileSize;
  return openNextFile();
}

void QelLogFileMappingAppender::closeOwn() {
  closeCurrentFile();
  m_mappedFile.reset();
}

void QelLogFileMappingAppender::writeHeaderFields() {
  if (!m_header) return;
  m_header->setRegion(m_viewBase, m_viewBase ? m_fileSize : 0);
  m_header->setPath(m_viewBase ? m_path : std::u16string());
}

bool QelLogFileMappingAppender::openNextFile() {
  closeCurrentFile();
  if (!m_mappedFile) {
    disable();
    return false;
  }
  QelMappedFile::Outcome outcome = QelMappedFile::Outcome::Failed;
  for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
    const auto path = mayCreateLog(m_place) ? m_place.newLogPath(m_logName) : std::nullopt;
    if (!path || !m_place.ensureLogFolders(*path)) {
      m_mappedFile->close();
      disable();
      return false;
    }
    outcome = m_mappedFile->mapFile(*path, m_fileSize);
    if (outcome != QelMappedFile::Outcome::Exists) {
      m_path = *path;
      break;
    }
  }
  if (outcome != QelMappedFile::Outcome::Mapped) return false;  // stays enabled: the next record tries again

  m_viewBase = m_mappedFile->view();
  static_cast<void>(platform::copyToView(m_viewBase, kOpenMark, kLogMarkSize));  // silent: as a record below
  m_writePosition = m_viewBase + kLogMarkSize;
  m_room = m_fileSize - 2 * kLogMarkSize;
  writeHeaderFields();
  appendIndexEntry(m_place, m_path, m_fileSize);
  return true;
}

void QelLogFileMappingAppender::closeCurrentFile() {
  if (!m_writePosition) return;
  if (m_room > kLogMarkSize && m_room < m_fileSize)
    // silent: as a record
    static_cast<void>(platform::copyToView(m_writePosition, kCloseMark, kLogMarkSize));
  // Cut after the mark, or where it would stand when it did not fit.
  m_writePosition += kLogMarkSize;
  if (m_mappedFile) m_mappedFile->setUsedLength(static_cast<uint32_t>(m_writePosition - m_viewBase));
  m_viewBase = nullptr;
  m_writePosition = nullptr;
  m_room = 0;
  writeHeaderFields();
}

int QelLogFileMappingAppender::store(unsigned char* record) {
  const Stored stored = protect(record, m_encrypt, m_cipherBuffer);
  if (!m_writePosition || m_room <= stored.length) {
    if (!openNextFile()) return QelAppend_Failed;
    startCleaner(m_cleaner, m_place, m_header);
    if (m_room <= stored.length) return QelAppend_Stored;  // longer than a whole file: dropped
  }
  // A fault of the file behind the view (a disk or network failure) fails only this copy; the record counts
  // as written, and the room as used.
  static_cast<void>(platform::copyToView(m_writePosition, stored.bytes, stored.length));  // silent: see above
  m_writePosition += stored.length;
  m_room -= stored.length;
  return QelAppend_Stored;
}

QelLogFileAppender::QelLogFileAppender(QelLogPlace& place, QelLogHeaderBlock* header, std::u16string logName,
                                       uint32_t maxFileSize, bool encrypt)
    : QelLogAppender(QelAppend_Failed),
      m_place(place),
      m_header(header),
      m_logName(std::move(logName)),
      m_maxFileSize(maxFileSize),
      m_encrypt(encrypt) {
  m_pending.reserve(kFlushBytes + 4096);
  m_cipherBuffer.reserve(kCipherCapacity);
}

QelLogFileAppender::~QelLogFileAppender() {
  closeFile();
  m_cleaner.reset();
}

bool QelLogFileAppender::openOwn() {
  if (m_maxFileSize == 0) m_maxFileSize = kLogFileSize;
  return openFile();
}

void QelLogFileAppender::closeOwn() {
  closeFile();
}

bool QelLogFileAppender::openFile() {
  closeFile();
  if (!mayCreateLog(m_place)) {
    disable();
    return false;
  }
  for (int attempt = 0; attempt < kCreateAttempts && !m_file; ++attempt) {
    const auto path = m_place.newLogPath(m_logName);
    if (!path || !m_place.ensureLogFolders(*path)) return false;
    platform::OpenFailure failure;
    m_file = platform::SharedFile::open(*path, platform::FileSharing::Shared,
                                        platform::FileCreation::CreateNew, &failure);
    if (!m_file && failure != platform::OpenFailure::Exists) return false;
    m_path = *path;
  }
  if (!m_file) return false;
  m_pending.assign(kOpenMark, kOpenMark + kLogMarkSize);
  m_fileBytes = kLogMarkSize;
  if (m_header) m_header->setPath(m_path);
  appendIndexEntry(m_place, m_path, kLogFileSize);
  return true;
}

bool QelLogFileAppender::flush() {
  const bool written = m_pending.empty() || m_file.write(m_pending.data(), m_pending.size(), true);
  m_pending.clear();
  return written;
}

void QelLogFileAppender::closeFile() {
  if (!m_file) return;
  m_pending.insert(m_pending.end(), kCloseMark, kCloseMark + kLogMarkSize);
  static_cast<void>(flush());  // silent: the closing appender has no one left to answer
  m_file.close();
}

int QelLogFileAppender::store(unsigned char* record) {
  if (!m_file && !openFile()) return QelAppend_Failed;
  const Stored stored = protect(record, m_encrypt, m_cipherBuffer);
  m_pending.insert(m_pending.end(), stored.bytes, stored.bytes + stored.length);
  m_fileBytes += stored.length;
  // A write that fails answers Failed, so that logging goes on in memory.
  if (m_pending.size() > kFlushBytes && !flush()) return QelAppend_Failed;
  if (m_fileBytes > m_maxFileSize) {
    m_fileBytes += kLogMarkSize;
    closeFile();
    startCleaner(m_cleaner, m_place, m_header);
  }
  return QelAppend_Stored;
}

}  // namespace vindral
