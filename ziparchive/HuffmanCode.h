// Length-limited Huffman codes in the canonical form of RFC 1951 (3.2.2).
#pragma once

#include <cstdint>

namespace vindral::zip {

inline constexpr unsigned kMaxCodeBits = 15;
inline constexpr unsigned kMaxHuffmanSymbols = 288;

/// A code as sent: its bits reversed, since deflate sends Huffman codes from their first bit on.
struct Code {
  uint16_t bits;
  uint8_t length;
};

/// The `length` low bits of `value` in reverse order.
unsigned reverseBits(unsigned value, unsigned length);

/// Code lengths of at most `maxBits` (up to kMaxCodeBits) for `count` symbols (up to kMaxHuffmanSymbols,
/// frequencies below 2^23):
/// 0 for a symbol of frequency 0, a shortest prefix code for the others as long as no code exceeds
/// `maxBits`, else the same tree with its deepest leaves lifted and paid for one level further down. Always a
/// complete code of at least two codes: when fewer than two symbols occur, the first unused ones join it.
/// Allocates nothing; pure.
void huffmanLengths(const uint32_t* frequencies, unsigned count, unsigned maxBits, uint8_t* lengths);

/// The canonical codes of `lengths`; false when the lengths do not fill the code space exactly.
bool canonicalCodes(const uint8_t* lengths, unsigned count, Code* codes);

}  // namespace vindral::zip
