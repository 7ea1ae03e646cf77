// The file appenders: records into ".qlog" files under the log folder, each file created under a new name
// and listed in the pending index. File layout: "QL20", records (scrambled, or enciphered), then "golq" when
// the appender closed the file. A mapped file is 2048000 bytes while written, zeros after the last record;
// closing cuts it after the mark. A process that dies leaves it full size without the mark. A file appender
// that is closed, or may create no log, answers QelAppend_Failed, so that logging goes on in memory.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "log/LogAppender.h"
#include "platform/shared_file.h"

namespace vindral {

class QelLogCleaner;
class QelLogHeaderBlock;
class QelLogPlace;

inline constexpr uint32_t kLogFileSize = 2048000;
inline constexpr size_t kLogMarkSize = 4;

/// One new log file with one view of it. Owns both; closing cuts the file to its used length.
class QelMappedFile {
 public:
  enum class Outcome { Mapped, Exists, Failed };

  QelMappedFile() = default;
  ~QelMappedFile() { close(); }
  QelMappedFile(const QelMappedFile&) = delete;
  QelMappedFile& operator=(const QelMappedFile&) = delete;

  /// Closes the current file, then creates `path` (never an existing file), gives it `size` bytes of storage
  /// and maps them. A view of the same size goes where the previous one was when that address is free. A file
  /// that cannot be mapped is deleted again.
  Outcome mapFile(const std::u16string& path, uint32_t size);
  /// Unmaps the view, cuts the file to the used length when one is set, closes it. The view goes first:
  /// Windows cuts no file while a view of it is mapped.
  void close();
  void setUsedLength(uint32_t length) { m_usedLength = length; }
  unsigned char* view() const { return m_view.data(); }

 private:
  std::u16string m_path;
  platform::SharedFile m_file;
  platform::MappedMemory m_view;
  uint32_t m_size = 0;
  uint32_t m_usedLength = 0;
};

/// Writes records through a view of fixed-size files, so that a process that dies has already stored every
/// record it copied. Moves on to a further file when one is full.
class QelLogFileMappingAppender final : public QelLogAppender {
 public:
  /// `fileSize` 0 or above 2048000 means 2048000. The place and header (optional) outlive the appender.
  QelLogFileMappingAppender(QelLogPlace& place, QelLogHeaderBlock* header, std::u16string logName,
                            uint32_t fileSize, bool encrypt);
  ~QelLogFileMappingAppender() override;

  const std::u16string& currentPath() const { return m_path; }
  size_t room() const { return m_room; }

 private:
  bool openOwn() override;
  void closeOwn() override;
  int store(unsigned char* record) override;
  bool openNextFile();
  void closeCurrentFile();
  void writeHeaderFields();

  QelLogPlace& m_place;
  QelLogHeaderBlock* m_header;
  std::u16string m_logName;
  std::u16string m_path;
  std::unique_ptr<QelMappedFile> m_mappedFile;
  uint32_t m_fileSize;
  unsigned char* m_writePosition = nullptr;
  size_t m_room = 0;
  unsigned char* m_viewBase = nullptr;
  std::vector<unsigned char> m_cipherBuffer;
  bool m_encrypt;
  std::unique_ptr<QelLogCleaner> m_cleaner;  ///< made at the first move to a further file
};

/// Writes records through a file stream, buffering up to 102400 bytes, and starts a new file once one has
/// grown beyond its maximum size.
class QelLogFileAppender final : public QelLogAppender {
 public:
  static constexpr size_t kFlushBytes = 102400;

  /// `maxFileSize` 0 means 2048000.
  QelLogFileAppender(QelLogPlace& place, QelLogHeaderBlock* header, std::u16string logName,
                     uint32_t maxFileSize, bool encrypt);
  ~QelLogFileAppender() override;

  const std::u16string& currentPath() const { return m_path; }

 private:
  bool openOwn() override;
  void closeOwn() override;
  int store(unsigned char* record) override;
  bool openFile();
  bool flush();
  void closeFile();

  QelLogPlace& m_place;
  QelLogHeaderBlock* m_header;
  std::u16string m_logName;
  std::u16string m_path;
  platform::SharedFile m_file;
  std::vector<unsigned char> m_pending;  ///< written, not yet flushed
  uint64_t m_fileBytes = 0;
  uint32_t m_maxFileSize;
  std::vector<unsigned char> m_cipherBuffer;
  bool m_encrypt;
  std::unique_ptr<QelLogCleaner> m_cleaner;  ///< made at the first rotation
};

}  // namespace vindral
