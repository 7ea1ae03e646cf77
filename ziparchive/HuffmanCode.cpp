#include "ziparchive/HuffmanCode.h"

#include <algorithm>
#include <array>

namespace vindral::zip {

unsigned reverseBits(unsigned value, unsigned length) {
  unsigned reversed = 0;
  for (unsigned i = 0; i < length; ++i, value >>= 1) reversed = (reversed << 1) | (value & 1u);
  return reversed;
}

bool canonicalCodes(const uint8_t* lengths, unsigned count, Code* codes) {
  std::array<unsigned, kMaxCodeBits + 1> perLength{};
  for (unsigned s = 0; s < count; ++s) ++perLength[lengths[s]];
  perLength[0] = 0;
  std::array<unsigned, kMaxCodeBits + 1> next{};
  unsigned code = 0;
  unsigned space = 0;
  for (unsigned bits = 1; bits <= kMaxCodeBits; ++bits) {
    code = (code + perLength[bits - 1]) << 1;
    next[bits] = code;
    space += perLength[bits] << (kMaxCodeBits - bits);
  }
  for (unsigned s = 0; s < count; ++s) {
    const unsigned length = lengths[s];
    codes[s].length = static_cast<uint8_t>(length);
    codes[s].bits = static_cast<uint16_t>(length == 0 ? 0 : reverseBits(next[length]++, length));
  }
  return space == 1u << kMaxCodeBits;
}

void huffmanLengths(const uint32_t* frequencies, unsigned count, unsigned maxBits, uint8_t* lengths) {
  constexpr unsigned kSymbolBits = 9;  // a sort key is the frequency above the symbol
  constexpr uint32_t kSymbolMask = (1u << kSymbolBits) - 1;
  // Scratch: leaves sorted by weight, then the internal nodes in the order they are made.
  uint32_t sortKeys[kMaxHuffmanSymbols];
  uint32_t weight[2 * kMaxHuffmanSymbols];
  uint16_t depth[2 * kMaxHuffmanSymbols];
  uint16_t left[kMaxHuffmanSymbols];
  uint16_t right[kMaxHuffmanSymbols];
  unsigned leaves = 0;
  for (unsigned s = 0; s < count; ++s) {
    lengths[s] = 0;
    if (frequencies[s] != 0) sortKeys[leaves++] = frequencies[s] << kSymbolBits | s;
  }
  for (unsigned s = 0; leaves < 2; ++s)
    if (frequencies[s] == 0) sortKeys[leaves++] = 1u << kSymbolBits | s;
  std::sort(sortKeys, sortKeys + leaves);

  // Two queues: leaves by weight and the internal nodes, which are made in order of weight. On equal
  // weights a leaf goes first, which keeps the tree shallow.
  for (unsigned i = 0; i < leaves; ++i) weight[i] = sortKeys[i] >> kSymbolBits;
  unsigned nextLeaf = 0;
  unsigned nextInternal = leaves;
  unsigned made = leaves;
  const auto lightest = [&]() {
    if (nextLeaf < leaves && (nextInternal == made || weight[nextLeaf] <= weight[nextInternal]))
      return nextLeaf++;
    return nextInternal++;
  };
  for (unsigned i = 0; i + 1 < leaves; ++i) {
    const unsigned a = lightest();
    const unsigned b = lightest();
    left[i] = static_cast<uint16_t>(a);
    right[i] = static_cast<uint16_t>(b);
    weight[made++] = weight[a] + weight[b];
  }
  const unsigned root = made - 1;
  depth[root] = 0;
  for (unsigned node = root; node >= leaves; --node) {
    const auto childDepth = static_cast<uint16_t>(depth[node] + 1);
    depth[left[node - leaves]] = childDepth;
    depth[right[node - leaves]] = childDepth;
  }

  // Leaves deeper than maxBits are lifted to it; the code space that overflows is paid back by moving a
  // leaf from the deepest level that has one below maxBits down a level, beside a lifted leaf.
  std::array<unsigned, kMaxCodeBits + 1> perLength{};
  for (unsigned i = 0; i < leaves; ++i) ++perLength[std::min<unsigned>(depth[i], maxBits)];
  uint64_t space = 0;
  for (unsigned bits = 1; bits <= maxBits; ++bits)
    space += static_cast<uint64_t>(perLength[bits]) << (maxBits - bits);
  const uint64_t fullSpace = uint64_t{1} << maxBits;
  for (uint64_t excess = space > fullSpace ? space - fullSpace : 0; excess > 0; --excess) {
    unsigned bits = maxBits - 1;
    while (perLength[bits] == 0) --bits;
    --perLength[bits];
    perLength[bits + 1] += 2;
    --perLength[maxBits];
  }
  // The least frequent leaves get the longest codes.
  unsigned leaf = 0;
  for (unsigned bits = maxBits; bits >= 1; --bits)
    for (unsigned n = perLength[bits]; n > 0; --n)
      lengths[sortKeys[leaf++] & kSymbolMask] = static_cast<uint8_t>(bits);
}

}  // namespace vindral::zip
