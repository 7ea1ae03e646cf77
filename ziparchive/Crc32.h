// CRC-32 of the zip format (ISO-HDLC): reflected polynomial 0xEDB88320, register inverted before and after.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vindral::zip {

/// The CRC-32 of `length` bytes continued from `crc` (0 to start): crc32Update(0, "123456789", 9) is
/// 0xCBF43926. 0 for a null `bytes`. Pure, thread-safe.
uint32_t crc32Update(uint32_t crc, const void* bytes, size_t length);

/// One step of the bare register, without the inversions: what the traditional zip cipher's keys go through.
uint32_t crc32Step(uint32_t reg, uint8_t byte);

}  // namespace vindral::zip
