// Log records: one line of text in a binary frame, built inside one pool block and stored unchanged, frame
// included, in memory rings and log files. Frame (little-endian):
//   0 state (0 while written, 0xFF complete)  1 flags (0x01 text, 0x02 scrambled, 0x04 enciphered)
//   2 total length including these 4 bytes     4 payload
// Text: time, level name, thread id, "file:line", function, module and message, separated by TABs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <tuple>
#include <type_traits>
#include <vector>

namespace vindral {

namespace record {
inline constexpr size_t kHeaderSize = 4;
inline constexpr size_t kStateOffset = 0;
inline constexpr size_t kFlagsOffset = 1;
inline constexpr size_t kLengthOffset = 2;
inline constexpr unsigned char kStateWriting = 0x00;
inline constexpr unsigned char kStateComplete = 0xFF;
inline constexpr unsigned char kFlagText = 0x01;
inline constexpr unsigned char kFlagScrambled = 0x02;
inline constexpr unsigned char kFlagEnciphered = 0x04;
/// The low 32 bits of a first argument that stands for "no arguments": the message is the format itself.
inline constexpr uint32_t kNoArgumentsMarker = 0xF0F0F0F0u;

uint16_t length(const unsigned char* record);
inline unsigned char flags(const unsigned char* record) {
  return record[kFlagsOffset];
}
}  // namespace record

/// Where the record writer stands inside its block.
struct QelRecordWriter {
  unsigned char* block = nullptr;
  size_t position = 0;  ///< offset of the next byte to write
  size_t capacity = 0;  ///< the block size
};

/// The name of a level; "Last" for every level outside 0 to 5.
const char* levelName(int level);

/// Appends printf-formatted text, cut at the block's end (one byte stays for the terminating zero); the bytes
/// added. Advances the length field.
size_t appendText(QelRecordWriter& writer, const char* format, ...) noexcept
    __attribute__((format(printf, 2, 3)));

namespace record_detail {
/// The record with `text` as its message, copied as it is.
unsigned char* formatRecordText(QelRecordWriter& writer, int level, const char* sourceFile, int line,
                                const char* function, const char* module, const char* text) noexcept;
unsigned char* formatRecordArgs(QelRecordWriter& writer, int level, const char* sourceFile, int line,
                                const char* function, const char* module, const char* format, ...) noexcept;

template <class T>
constexpr bool isMarker(const T& value) {
  if constexpr (std::is_integral_v<T> || std::is_enum_v<T>)
    return static_cast<uint32_t>(static_cast<uint64_t>(value)) == record::kNoArgumentsMarker;
  else if constexpr (std::is_pointer_v<T>)
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(value)) == record::kNoArgumentsMarker;
  else
    return false;
}
}  // namespace record_detail

/// Formats a complete record into the writer's block: the local time now, the level's name, the calling
/// thread's id, "file:line" (an empty field for a null file), function and module (empty for null) and the
/// message. With no arguments, or a first argument whose low 32 bits are the marker, the message is the
/// format text itself, percent signs and all. Arguments are printf-ready (numbers, pointers, C strings). The
/// record is at most capacity - 1 bytes; fields that do not fit are cut, later ones left out. Null without a
/// block.
template <class... Args>
unsigned char* formatRecord(QelRecordWriter& writer, int level, const char* sourceFile, int line,
                            const char* function, const char* module, const char* format,
                            const Args&... args) noexcept {
  bool literal = sizeof...(Args) == 0;
  if constexpr (sizeof...(Args) > 0) literal = record_detail::isMarker(std::get<0>(std::tie(args...)));
  if (literal || !format)
    return record_detail::formatRecordText(writer, level, sourceFile, line, function, module,
                                           format ? format : "");
  return record_detail::formatRecordArgs(writer, level, sourceFile, line, function, module, format, args...);
}

/// True when the record's state is complete; reads the state with acquire ordering, so a complete record's
/// bytes are all visible.
bool isRecordComplete(const unsigned char* record) noexcept;

/// Exclusive-ors every whole 8-byte word of the payload with the scramble constant and marks the record
/// scrambled; the same step undoes it. True when scrambled now or before; false for null or enciphered.
bool scrambleRecord(unsigned char* record) noexcept;

/// Enciphers the payload with AES-256 (ECB, PKCS#7) under the record key into `output`, framed like the
/// record with 0x04 added to its flags; the record itself is unchanged. True with an empty output for a
/// record already enciphered; false for null. `output` should have room for 2048 + 20 bytes, so that it never
/// grows.
bool encipherRecord(const unsigned char* record, std::vector<unsigned char>& output) noexcept;

/// The 32 bytes of the record key, rebuilt from their stored form once per process.
const unsigned char* recordKey();

/// The build's scramble constant.
uint64_t scrambleConstant();

}  // namespace vindral
