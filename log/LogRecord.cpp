#include "log/LogRecord.h"

#include <array>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/process.h"
#include "productenv/Aes.h"

#ifndef VINDRAL_LOG_SCRAMBLE
#error "VINDRAL_LOG_SCRAMBLE is set by the build"
#endif

namespace vindral {

extern const unsigned char kStoredRecordKey[32];

namespace {

constexpr const char* kLevelNames[] = {"Fatal", "Error", "Warning", "Info", "Debug", "Perform"};
constexpr const char* kLastLevelName = "Last";

void setLength(unsigned char* record, size_t length) {
  record[record::kLengthOffset] = static_cast<unsigned char>(length & 0xFF);
  record[record::kLengthOffset + 1] = static_cast<unsigned char>(length >> 8);
}

// The formats are the report sites' literals, handed through the variadic front end, which cannot carry
// the compiler's format attribute; the check is off for this one call.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
size_t appendFormatted(QelRecordWriter& writer, const char* format, va_list args) noexcept {
  const size_t room = writer.capacity - writer.position;
  if (writer.capacity <= writer.position || room <= 1) return 0;
  char* at = reinterpret_cast<char*>(writer.block + writer.position);
  const int wanted = std::vsnprintf(at, room, format, args);
  size_t written;
  if (wanted < 0) {
    written = 0;  // nothing trustworthy was written: count none, keep the terminator in place
    *at = '\0';
  } else {
    written = static_cast<size_t>(wanted) < room ? static_cast<size_t>(wanted) : room - 1;
  }
  writer.position += written;
  setLength(writer.block, writer.position);
  return written;
}
#pragma GCC diagnostic pop

/// Appends `length` bytes as appendFormatted appends text: cut so that one byte stays for the terminator.
size_t appendRaw(QelRecordWriter& writer, const char* text, size_t length) noexcept {
  if (writer.capacity <= writer.position + 1) return 0;
  const size_t room = writer.capacity - writer.position;
  const size_t written = length < room ? length : room - 1;
  std::memcpy(writer.block + writer.position, text, written);
  writer.block[writer.position + written] = 0;
  writer.position += written;
  setLength(writer.block, writer.position);
  return written;
}

}  // namespace

uint16_t record::length(const unsigned char* record) {
  return static_cast<uint16_t>(record[kLengthOffset] | (record[kLengthOffset + 1] << 8));
}

const char* levelName(int level) {
  const auto index = static_cast<unsigned>(level);
  return index < std::size(kLevelNames) ? kLevelNames[index] : kLastLevelName;
}

size_t appendText(QelRecordWriter& writer, const char* format, ...) noexcept {
  va_list args;
  va_start(args, format);
  const size_t written = appendFormatted(writer, format, args);
  va_end(args);
  return written;
}

namespace {

/// Writes the frame and every field before the message; false without a block.
bool beginRecord(QelRecordWriter& writer, int level, const char* sourceFile, int line, const char* function,
                 const char* module) noexcept {
  if (!writer.block || writer.capacity <= record::kHeaderSize) return false;
  unsigned char* block = writer.block;
  std::atomic_ref(block[record::kStateOffset]).store(record::kStateWriting, std::memory_order_relaxed);
  block[record::kFlagsOffset] = record::kFlagText;
  writer.position = record::kHeaderSize;
  setLength(block, writer.position);

  // The fixed fields are written by hand: the same text as "%4d-%02d-%02d %02d:%02d:%02d.%03d\t%s\t%lu\t",
  // without the cost of formatting it.
  const platform::LocalTime now = platform::localTimeNow();
  char prefix[96];
  size_t used = 0;
  // A number's digits, at least `width` of them (spaces before a year, zeros before the rest); worked in 64
  // bits without sign, so that the most negative value has its digits too.
  const auto unsignedDigits = [&](uint64_t rest, bool negative, int width) {
    char reversed[24];
    int count = 0;
    do {
      reversed[count++] = static_cast<char>('0' + rest % 10);
      rest /= 10;
    } while (rest > 0 && count < 20);
    if (negative) reversed[count++] = '-';
    for (int pad = count; pad < width; ++pad) prefix[used++] = width == 4 ? ' ' : '0';
    while (count > 0) prefix[used++] = reversed[--count];
  };
  const auto digits = [&](int64_t value, int width) {
    unsignedDigits(value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value), value < 0,
                   width);
  };
  const auto put = [&](char c) { prefix[used++] = c; };
  digits(now.year, 4);
  put('-');
  digits(now.month, 2);
  put('-');
  digits(now.day, 2);
  put(' ');
  digits(now.hour, 2);
  put(':');
  digits(now.minute, 2);
  put(':');
  digits(now.second, 2);
  put('.');
  digits(now.millisecond, 3);
  put('\t');
  for (const char* name = levelName(level); *name != '\0'; ++name) put(*name);
  put('\t');
  unsignedDigits(static_cast<uint64_t>(platform::currentThreadId()), false, 1);
  put('\t');
  appendRaw(writer, prefix, used);

  if (sourceFile) {
    // "%s:%d\t", in pieces that are cut at the block's end as the whole would be.
    appendRaw(writer, sourceFile, std::strlen(sourceFile));
    used = 0;
    put(':');
    digits(line, 1);
    put('\t');
    appendRaw(writer, prefix, used);
  } else {
    appendRaw(writer, "\t", 1);
  }
  if (function) appendRaw(writer, function, std::strlen(function));
  appendRaw(writer, "\t", 1);
  if (module) appendRaw(writer, module, std::strlen(module));
  appendRaw(writer, "\t", 1);
  return true;
}

unsigned char* completeRecord(QelRecordWriter& writer) noexcept {
  // Published last: whoever sees the complete state sees every byte before it.
  std::atomic_ref(writer.block[record::kStateOffset])
      .store(record::kStateComplete, std::memory_order_release);
  return writer.block;
}

}  // namespace

unsigned char* record_detail::formatRecordText(QelRecordWriter& writer, int level, const char* sourceFile,
                                               int line, const char* function, const char* module,
                                               const char* text) noexcept {
  if (!beginRecord(writer, level, sourceFile, line, function, module)) return nullptr;
  appendRaw(writer, text, std::strlen(text));
  return completeRecord(writer);
}

unsigned char* record_detail::formatRecordArgs(QelRecordWriter& writer, int level, const char* sourceFile,
                                               int line, const char* function, const char* module,
                                               const char* format, ...) noexcept {
  if (!beginRecord(writer, level, sourceFile, line, function, module)) return nullptr;
  va_list args;
  va_start(args, format);
  appendFormatted(writer, format, args);
  va_end(args);
  return completeRecord(writer);
}

bool isRecordComplete(const unsigned char* record) noexcept {
  if (!record) return false;
  auto& state = const_cast<unsigned char&>(record[record::kStateOffset]);
  return std::atomic_ref(state).load(std::memory_order_acquire) == record::kStateComplete;
}

uint64_t scrambleConstant() {
  return static_cast<uint64_t>(VINDRAL_LOG_SCRAMBLE);
}

const unsigned char* recordKey() {
  static const std::array<unsigned char, kAes256KeySize> key = [] {
    // Read through a volatile view, so that the compiler cannot fold the plain key into the binary.
    const volatile unsigned char* stored = kStoredRecordKey;
    std::array<unsigned char, kAes256KeySize> plain{};
    for (size_t i = 0; i < kAes256KeySize; ++i)
      plain[i] = static_cast<unsigned char>(((stored[i] ^ 0x5Cu) - 0x29u - 7u * i) & 0xFFu);
    return plain;
  }();
  return key.data();
}

bool encipherRecord(const unsigned char* record, std::vector<unsigned char>& output) noexcept {
  if (!record) return false;
  output.clear();
  const unsigned char flags = record::flags(record);
  if (flags & record::kFlagEnciphered) return true;
  const size_t length = record::length(record);
  const auto payload = static_cast<int32_t>(length > record::kHeaderSize ? length - record::kHeaderSize : 0);
  const unsigned padded = aesPaddedSize(payload);
  try {
    output.resize(record::kHeaderSize + padded);
  } catch (const std::bad_alloc&) {
    output.clear();
    return false;
  }
  output[record::kStateOffset] = record::kStateWriting;
  output[record::kFlagsOffset] = static_cast<unsigned char>(flags | record::kFlagEnciphered);
  setLength(output.data(), output.size());
  if (!aesEncryptPkcs7(recordKey(), record + record::kHeaderSize, output.data() + record::kHeaderSize,
                       payload))
    return false;
  output[record::kStateOffset] = record::kStateComplete;
  return true;
}

bool scrambleRecord(unsigned char* record) noexcept {
  if (!record) return false;
  const unsigned char flags = record::flags(record);
  if (flags & record::kFlagScrambled) return true;
  if (flags & record::kFlagEnciphered) return false;
  const size_t length = record::length(record);
  const size_t payload = length > record::kHeaderSize ? length - record::kHeaderSize : 0;
  const uint64_t key = scrambleConstant();
  for (size_t word = 0; 8 * (word + 1) <= payload; ++word) {
    unsigned char* at = record + record::kHeaderSize + 8 * word;
    for (size_t i = 0; i < 8; ++i) at[i] = static_cast<unsigned char>(at[i] ^ (key >> (8 * i)));
  }
  record[record::kFlagsOffset] = static_cast<unsigned char>(flags | record::kFlagScrambled);
  return true;
}

}  // namespace vindral
