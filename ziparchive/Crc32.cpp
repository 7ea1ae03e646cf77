#include "ziparchive/Crc32.h"

#include <array>

namespace vindral::zip {

namespace {

constexpr uint32_t kReflectedPolynomial = 0xEDB88320u;
constexpr size_t kSlices = 4;

// kTables[0] is the classic byte table; kTables[k][b] advances the register of byte b by k further zero
// bytes, so that four bytes are folded in per step.
constexpr std::array<std::array<uint32_t, 256>, kSlices> makeTables() {
  std::array<std::array<uint32_t, 256>, kSlices> tables{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int bit = 0; bit < 8; ++bit) c = (c & 1u) != 0 ? kReflectedPolynomial ^ (c >> 1) : c >> 1;
    tables[0][n] = c;
  }
  for (size_t k = 1; k < kSlices; ++k)
    for (uint32_t n = 0; n < 256; ++n)
      tables[k][n] = tables[0][tables[k - 1][n] & 0xFFu] ^ (tables[k - 1][n] >> 8);
  return tables;
}

constexpr auto kTables = makeTables();

}  // namespace

uint32_t crc32Step(uint32_t reg, uint8_t byte) {
  return kTables[0][(reg ^ byte) & 0xFFu] ^ (reg >> 8);
}

uint32_t crc32Update(uint32_t crc, const void* bytes, size_t length) {
  if (bytes == nullptr) return 0;
  const auto* at = static_cast<const uint8_t*>(bytes);
  uint32_t reg = ~crc;
  for (; length >= kSlices; length -= kSlices, at += kSlices) {
    reg ^= static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
           static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
    reg = kTables[3][reg & 0xFFu] ^ kTables[2][(reg >> 8) & 0xFFu] ^ kTables[1][(reg >> 16) & 0xFFu] ^
          kTables[0][reg >> 24];
  }
  for (; length > 0; --length) reg = crc32Step(reg, *at++);
  return ~reg;
}

}  // namespace vindral::zip
