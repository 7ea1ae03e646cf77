#include "ziparchive/ZipArchive.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/file.h"
#include "platform/memory.h"
#include "platform/output_file.h"
#include "platform/random.h"
#include "ziparchive/Crc32.h"
#include "ziparchive/Deflate.h"
#include "ziparchive/DosTime.h"
#include "ziparchive/ZipCipher.h"

namespace vindral::zip {

namespace {

// Record layouts (APPNOTE 4.3); every number little-endian.
constexpr uint32_t kLocalHeaderSignature = 0x04034B50;    // "PK" 3 4
constexpr uint32_t kCentralHeaderSignature = 0x02014B50;  // "PK" 1 2
constexpr uint32_t kEndRecordSignature = 0x06054B50;      // "PK" 5 6
constexpr uint32_t kDescriptorSignature = 0x08074B50;     // "PK" 7 8
constexpr uint32_t kLocalHeaderBytes = 30;
constexpr uint32_t kCentralHeaderBytes = 46;
constexpr uint32_t kEndRecordBytes = 22;
constexpr uint32_t kDescriptorBytes = 16;
constexpr uint16_t kVersionMadeBy = 0x0B17;
constexpr uint16_t kVersionNeeded = 20;
constexpr uint16_t kMethodStored = 0;
constexpr uint16_t kMethodDeflated = 8;
constexpr uint16_t kFlagEncrypted = 0x1;
constexpr uint16_t kFlagDescriptor = 0x8;

// The extended-timestamp extra field: modification, access and creation times in the local header, the
// modification time alone in the central one.
constexpr uint16_t kTimestampTag = 0x5455;  // "UT"
constexpr uint16_t kTimestampFlags = 7;
constexpr uint16_t kLocalExtraBytes = 17;
constexpr uint16_t kCentralExtraBytes = 9;

constexpr size_t kMaxNameBytes = 259;
constexpr size_t kDataBufferBytes = kDeflateOutputBytes;
constexpr size_t kRandomHeaderBytes = kEncryptionHeaderBytes - 1;  // the last byte is the check byte
constexpr uint64_t kMaxField32 = 0xFFFFFFFFu;
constexpr size_t kMaxEntries = 0xFFFF;
// The most source bytes whose deflated form surely fits in `room` bytes. Generous: a coded block is chosen
// only when it is smaller than the stored one (5 bytes of framing per block), so output grows far less than
// by a quarter plus 64 KiB.
constexpr uint64_t kDeflateSlack = 65536;
constexpr uint64_t largestDeflatedSource(uint64_t room) {
  return room < kDeflateSlack ? 0 : (room - kDeflateSlack) / 5 * 4;
}

// External attributes: a Unix mode above the system's attribute bits, of which the format keeps read-only,
// hidden, system, folder and archive.
constexpr uint32_t kUnixRegularFile = 0x8000;
constexpr uint32_t kUnixFolder = 0x4000;
constexpr uint32_t kUnixOwnerRead = 0x0100;
constexpr uint32_t kUnixOwnerWrite = 0x0080;
constexpr uint32_t kAttributeReadOnly = 0x01;
constexpr uint32_t kAttributeFolder = 0x10;
constexpr uint32_t kKeptAttributes = 0x37;

// Names whose data is compressed already and is stored as it is.
constexpr std::array<std::u16string_view, 8> kStoredExtensions = {u".Z",   u".zip", u".zoo", u".arc",
                                                                  u".lzh", u".arj", u".gz",  u".tgz"};

char16_t asciiLower(char16_t c) {
  return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

bool isStoredByName(std::u16string_view name) {
  const size_t dot = name.rfind(u'.');
  if (dot == std::u16string_view::npos) return false;
  const std::u16string_view extension = name.substr(dot);
  return std::any_of(kStoredExtensions.begin(), kStoredExtensions.end(), [&](std::u16string_view known) {
    return known.size() == extension.size() &&
           std::equal(known.begin(), known.end(), extension.begin(),
                      [](char16_t a, char16_t b) { return asciiLower(a) == asciiLower(b); });
  });
}

/// Fills a header buffer front to back.
class RecordBuilder {
 public:
  explicit RecordBuilder(uint8_t* at) : m_start(at), m_at(at) {}
  RecordBuilder& u8(uint8_t value) {
    *m_at++ = value;
    return *this;
  }
  RecordBuilder& u16(uint16_t value) {
    return u8(static_cast<uint8_t>(value)).u8(static_cast<uint8_t>(value >> 8));
  }
  RecordBuilder& u32(uint32_t value) {
    return u16(static_cast<uint16_t>(value)).u16(static_cast<uint16_t>(value >> 16));
  }
  RecordBuilder& bytes(const std::string& text) {
    std::memcpy(m_at, text.data(), text.size());
    m_at += text.size();
    return *this;
  }
  size_t size() const { return static_cast<size_t>(m_at - m_start); }

 private:
  uint8_t* m_start;
  uint8_t* m_at;
};

struct EntryRecord {
  uint16_t flags = 0;
  uint16_t method = kMethodDeflated;
  uint32_t dosDateTime = 0;
  uint32_t crc = 0;
  uint32_t compressedSize = 0;
  uint32_t uncompressedSize = 0;
  uint32_t externalAttributes = 0;
  uint32_t localHeaderOffset = 0;
  uint32_t modified = 0;
  uint32_t accessed = 0;
  uint32_t created = 0;
  std::string name;  // in the ANSI code page

  uint32_t localBytes() const {
    return kLocalHeaderBytes + static_cast<uint32_t>(name.size()) + kLocalExtraBytes;
  }
  uint32_t centralBytes() const {
    return kCentralHeaderBytes + static_cast<uint32_t>(name.size()) + kCentralExtraBytes;
  }
};

/// One entry while it is added.
struct NewEntry {
  EntryRecord record;
  bool stored = false;  // as it is, not deflated
  bool encrypted = false;
  uint32_t headerBytes = 0;                  // of the encryption header
  uint32_t announcedSize = 0;                // the source's size when it was opened
  uint64_t dataBytes = 0;                    // written after the headers
  uint16_t deflatedFlags = kFlagDescriptor;  // the flags with the compressor's bits
};

// What the local header and the central record both hold, from "version needed" to the extra field's length.
void putSharedFields(RecordBuilder& out, const EntryRecord& entry, uint16_t extraBytes) {
  out.u16(kVersionNeeded)
      .u16(entry.flags)
      .u16(entry.method)
      .u32(entry.dosDateTime)
      .u32(entry.crc)
      .u32(entry.compressedSize)
      .u32(entry.uncompressedSize)
      .u16(static_cast<uint16_t>(entry.name.size()))
      .u16(extraBytes);
}

/// The entry for a source described by `info`, its local header to begin at `offset`.
NewEntry describeEntry(std::u16string name, const platform::FileInfo& info, bool encrypted, uint64_t offset) {
  std::replace(name.begin(), name.end(), u'\\', u'/');
  NewEntry entry;
  entry.stored = isStoredByName(name);
  entry.encrypted = encrypted;
  entry.headerBytes = encrypted ? kEncryptionHeaderBytes : 0;
  entry.announcedSize = static_cast<uint32_t>(info.size);

  EntryRecord& record = entry.record;
  record.method = entry.stored ? kMethodStored : kMethodDeflated;
  record.dosDateTime = dosDateTime(info.lastWrite);
  record.modified = static_cast<uint32_t>(info.lastWrite);
  record.accessed = static_cast<uint32_t>(info.lastAccess);
  record.created = static_cast<uint32_t>(info.creation);
  record.externalAttributes = externalAttributes(info.attributes, info.readOnly, info.directory);
  record.name = platform::toAnsiCodePage(name);
  if (record.name.size() > kMaxNameBytes) record.name.resize(kMaxNameBytes);
  record.flags = encrypted ? kFlagEncrypted | kFlagDescriptor : kFlagDescriptor;
  record.compressedSize = entry.stored ? entry.announcedSize + entry.headerBytes : 0;
  record.uncompressedSize = entry.announcedSize;
  record.localHeaderOffset = static_cast<uint32_t>(offset);
  return entry;
}

void wipe(std::string& secret) {
  platform::wipe(secret.data(), secret.size());
  secret.clear();
}

}  // namespace

uint32_t externalAttributes(uint32_t systemAttributes, bool readOnly, bool directory) {
  const uint32_t mode =
      (directory ? kUnixFolder : kUnixRegularFile) | kUnixOwnerRead | (readOnly ? 0 : kUnixOwnerWrite);
  const uint32_t attributes =
      systemAttributes | (readOnly ? kAttributeReadOnly : 0) | (directory ? kAttributeFolder : 0);
  return mode << 16 | (attributes & kKeptAttributes);
}

class ZipWriter final : public DeflateStreams {
 public:
  ZipWriter(platform::OutputFile file, const char* password) : m_file(std::move(file)) {
    if (password != nullptr) m_password = password;
  }
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;
  ~ZipWriter() { wipe(m_password); }

  int addFile(const char16_t* entryName, const char16_t* sourcePath);
  int close();

 private:
  // Adding an entry, in three steps that each answer 0 or a result code: making it (its record and limits,
  // then its headers in the file), copying the source's data, and finishing it (sizes, CRC and its place in
  // the directory).
  int makeEntry(std::u16string name, const platform::FileInfo& info, NewEntry& entry);
  int copyData(platform::File& source, NewEntry& entry);
  int finishEntry(NewEntry& entry);

  // The compressor's ends: the source being added, and the archive.
  size_t read(uint8_t* into, size_t count) override;
  bool write(uint8_t* bytes, size_t count) override { return writeData(bytes, count); }

  bool writeData(uint8_t* bytes, size_t count);
  bool writeRaw(const void* bytes, size_t count);
  bool seek(uint64_t offset);
  void failWrite();
  bool writeLocalHeader(const EntryRecord& entry);
  bool writeCentralRecord(const EntryRecord& entry);
  bool writeEndRecord(uint64_t directoryOffset, uint64_t directoryBytes);

  platform::OutputFile m_file;
  std::string m_password;  // empty for none
  uint64_t m_offset = 0;   // bytes written so far, the file's end while no write has failed
  int m_pending = kZipOk;
  uint64_t m_entryStart = 0;  // where the entry being added began
  uint64_t m_validEnd = 0;    // after a failed write: where the archive's intact part ends
  uint64_t m_directoryBytes = 0;
  std::vector<EntryRecord> m_entries;
  DeflateStatePtr m_deflate;
  ZipCipher m_cipher;
  bool m_encrypting = false;
  std::array<uint8_t, kDataBufferBytes> m_buffer{};

  platform::File* m_source = nullptr;
  uint32_t m_crc = 0;
  uint64_t m_sourceBytes = 0;
  uint64_t m_sourceLimit = 0;  // what the source may yield before the archive's fields overflow
  bool m_readFailed = false;
};

size_t ZipWriter::read(uint8_t* into, size_t count) {
  const int64_t got = m_source->readSome(into, count);
  if (got < 0 || m_sourceBytes + static_cast<uint64_t>(got) > m_sourceLimit) {
    // A failure is no end of file: the entry must not look complete.
    m_readFailed = true;
    return 0;
  }
  const auto bytes = static_cast<size_t>(got);
  m_crc = crc32Update(m_crc, into, bytes);
  m_sourceBytes += bytes;
  return bytes;
}

void ZipWriter::failWrite() {
  // Part of the bytes may be in the file; what follows the last intact entry is given up.
  if (m_pending == kZipOk) {
    m_pending = kZipWriteFailed;
    m_validEnd = m_entryStart;
  }
}

bool ZipWriter::writeRaw(const void* bytes, size_t count) {
  if (m_pending != kZipOk) return false;
  if (!m_file.write(bytes, count)) {
    failWrite();
    return false;
  }
  return true;
}

bool ZipWriter::writeData(uint8_t* bytes, size_t count) {
  if (m_encrypting) m_cipher.encipher(bytes, count);
  return writeRaw(bytes, count);
}

bool ZipWriter::seek(uint64_t offset) {
  if (m_pending != kZipOk) return false;
  if (!m_file.seek(offset)) {
    failWrite();
    return false;
  }
  return true;
}

bool ZipWriter::writeLocalHeader(const EntryRecord& entry) {
  std::array<uint8_t, kLocalHeaderBytes + kMaxNameBytes + kLocalExtraBytes> record{};
  RecordBuilder out(record.data());
  out.u32(kLocalHeaderSignature);
  putSharedFields(out, entry, kLocalExtraBytes);
  out.bytes(entry.name)
      .u16(kTimestampTag)
      .u16(kLocalExtraBytes - 4)
      .u8(kTimestampFlags)
      .u32(entry.modified)
      .u32(entry.accessed)
      .u32(entry.created);
  return writeRaw(record.data(), out.size());
}

bool ZipWriter::writeCentralRecord(const EntryRecord& entry) {
  std::array<uint8_t, kCentralHeaderBytes + kMaxNameBytes + kCentralExtraBytes> record{};
  RecordBuilder out(record.data());
  out.u32(kCentralHeaderSignature).u16(kVersionMadeBy);
  putSharedFields(out, entry, kCentralExtraBytes);
  out.u16(0)   // comment length
      .u16(0)  // disk number start
      .u16(0)  // internal attributes
      .u32(entry.externalAttributes)
      .u32(entry.localHeaderOffset)
      .bytes(entry.name)
      .u16(kTimestampTag)
      .u16(kCentralExtraBytes - 4)
      .u8(kTimestampFlags)
      .u32(entry.modified);
  return writeRaw(record.data(), out.size());
}

bool ZipWriter::writeEndRecord(uint64_t directoryOffset, uint64_t directoryBytes) {
  std::array<uint8_t, kEndRecordBytes> record{};
  const auto count = static_cast<uint16_t>(m_entries.size());
  RecordBuilder(record.data())
      .u32(kEndRecordSignature)
      .u16(0)  // this disk
      .u16(0)  // the directory's disk
      .u16(count)
      .u16(count)
      .u32(static_cast<uint32_t>(directoryBytes))
      .u32(static_cast<uint32_t>(directoryOffset))
      .u16(0);  // comment length
  return writeRaw(record.data(), record.size());
}

int ZipWriter::addFile(const char16_t* entryName, const char16_t* sourcePath) {
  if (m_pending != kZipOk) return kZipPendingError;
  if (entryName == nullptr || *entryName == 0 || sourcePath == nullptr) return kZipBadArgument;
  platform::File source = platform::File::openReadDenyWrite(sourcePath);
  platform::FileInfo info;
  if (!source || !source.info(info) || !source.seek(0)) return kZipCannotOpen;
  if (info.size > kMaxField32) return kZipCannotOpen;  // sizes have 32 bits

  NewEntry entry;
  if (const int made = makeEntry(entryName, info, entry); made != kZipOk) return made;
  if (const int copied = copyData(source, entry); copied != kZipOk) return copied;
  return finishEntry(entry);
}

int ZipWriter::makeEntry(std::u16string name, const platform::FileInfo& info, NewEntry& entry) {
  entry = describeEntry(std::move(name), info, !m_password.empty(), m_offset);
  const EntryRecord& record = entry.record;

  // Offsets, sizes and the count must fit their fields up to the end record, or nothing is written; a
  // source that grows beyond its share while it is read fails the entry.
  const uint64_t otherBytes = m_offset + record.localBytes() + entry.headerBytes +
                              (entry.encrypted ? kDescriptorBytes : 0) + m_directoryBytes +
                              record.centralBytes() + kEndRecordBytes;
  if (m_entries.size() >= kMaxEntries || otherBytes > kMaxField32) return kZipWriteFailed;
  const uint64_t room = kMaxField32 - otherBytes;
  m_sourceLimit = entry.stored ? room : largestDeflatedSource(room);
  if (info.size > m_sourceLimit) return kZipWriteFailed;

  std::array<uint8_t, kEncryptionHeaderBytes> encryptionHeader{};
  if (entry.encrypted) {
    // Unpredictable bytes or none: a guessable header weakens the cipher further.
    if (!platform::systemRandomBytes(encryptionHeader.data(), kRandomHeaderBytes)) return kZipWriteFailed;
    encryptionHeader[kRandomHeaderBytes] = static_cast<uint8_t>(record.dosDateTime >> 8);
  }
  if (!entry.stored && !m_deflate) {
    m_deflate = createDeflateState();
    if (!m_deflate) return kZipWriteFailed;
  }

  m_entryStart = m_offset;
  if (!writeLocalHeader(record)) return m_pending;
  m_offset += record.localBytes();
  if (entry.encrypted) {
    m_cipher.start(m_password);
    m_cipher.encipher(encryptionHeader.data(), encryptionHeader.size());
    if (!writeRaw(encryptionHeader.data(), encryptionHeader.size())) return m_pending;
    m_offset += kEncryptionHeaderBytes;
    m_encrypting = true;
  }
  return kZipOk;
}

int ZipWriter::copyData(platform::File& source, NewEntry& entry) {
  m_source = &source;
  m_crc = 0;
  m_sourceBytes = 0;
  m_readFailed = false;
  bool dataFailed = false;
  if (entry.stored) {
    while (const size_t got = read(m_buffer.data(), m_buffer.size())) {
      if (!writeData(m_buffer.data(), got)) {
        dataFailed = true;
        break;
      }
      entry.dataBytes += got;
    }
  } else {
    dataFailed = deflateEntry(*m_deflate, *this, m_buffer.data(), kDeflateLevel, entry.deflatedFlags,
                              entry.dataBytes) != 0;
  }
  m_encrypting = false;
  m_cipher.wipe();
  m_source = nullptr;
  m_offset += entry.dataBytes;
  if (m_pending != kZipOk) return m_pending;
  return dataFailed || m_readFailed ? kZipWriteFailed : kZipOk;
}

int ZipWriter::finishEntry(NewEntry& entry) {
  EntryRecord& record = entry.record;
  record.crc = m_crc;
  record.compressedSize = static_cast<uint32_t>(entry.dataBytes + entry.headerBytes);
  record.uncompressedSize = static_cast<uint32_t>(m_sourceBytes);
  if (entry.encrypted) {
    if (entry.stored && record.compressedSize != entry.announcedSize + entry.headerBytes)
      return kZipSizeChanged;
    std::array<uint8_t, kDescriptorBytes> descriptor{};
    RecordBuilder(descriptor.data())
        .u32(kDescriptorSignature)
        .u32(record.crc)
        .u32(record.compressedSize)
        .u32(record.uncompressedSize);
    if (!writeRaw(descriptor.data(), descriptor.size())) return m_pending;
    m_offset += kDescriptorBytes;
  } else {
    record.flags =
        static_cast<uint16_t>((entry.stored ? record.flags : entry.deflatedFlags) & ~kFlagDescriptor);
    if (!seek(record.localHeaderOffset) || !writeLocalHeader(record) || !seek(m_offset)) return m_pending;
  }
  m_directoryBytes += record.centralBytes();
  m_entries.push_back(std::move(record));
  return kZipOk;
}

int ZipWriter::close() {
  const bool intact = m_pending == kZipOk;
  uint64_t directoryOffset = m_offset;
  bool written = true;
  if (!intact) {
    // The directory goes where the intact entries end, so that its offsets match the file.
    directoryOffset = m_validEnd;
    m_pending = kZipOk;
    written = m_file.seek(directoryOffset) && m_file.truncate(directoryOffset);
  }
  uint64_t directoryBytes = 0;
  for (const EntryRecord& entry : m_entries) {
    if (!written) break;
    written = writeCentralRecord(entry);
    directoryBytes += entry.centralBytes();
  }
  if (written) written = writeEndRecord(directoryOffset, directoryBytes);
  written = m_file.close() && written;
  return intact && written ? kZipOk : kZipWriteFailed;
}

ZipHandle* zipCreate(std::u16string_view path, const char* password) {
  try {
    platform::OutputFile file = platform::OutputFile::createAlways(path);
    if (!file) return nullptr;
    std::unique_ptr<ZipWriter> writer(new (std::nothrow) ZipWriter(std::move(file), password));
    if (!writer) return nullptr;
    auto* handle = new (std::nothrow) ZipHandle{kArchiveHandleKind, nullptr};
    if (handle != nullptr) handle->writer = writer.release();
    return handle;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

int zipAddFile(ZipHandle* handle, const char16_t* entryName, const char16_t* sourcePath) {
  if (handle == nullptr) return kZipBadArgument;
  if (handle->kind != kArchiveHandleKind) return kZipNotArchive;
  try {
    return handle->writer->addFile(entryName, sourcePath);
  } catch (const std::bad_alloc&) {
    return kZipWriteFailed;
  }
}

int zipClose(ZipHandle* handle) {
  if (handle == nullptr) return kZipBadArgument;
  if (handle->kind != kArchiveHandleKind) return kZipNotArchive;
  const int result = handle->writer->close();
  delete handle->writer;
  delete handle;
  return result;
}

}  // namespace vindral::zip
