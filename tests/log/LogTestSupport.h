// Helpers of the log tests.
#pragma once

#include <cstdint>

namespace vindral::test {

/// The little-endian 64-bit number at `at`.
inline uint64_t read64(const unsigned char* at) {
  uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = (value << 8) | at[i];
  return value;
}

}  // namespace vindral::test
