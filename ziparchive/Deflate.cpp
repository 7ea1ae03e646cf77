/*
 * Compresses one zip entry at a time into a raw deflate stream, pulling input through the streams'
 * read and pushing output through their write. Input passes through a sliding 64 KiB window, where
 * hash chains propose earlier occurrences of the next three bytes; the lazy or the fast loop turns
 * them into literals and matches and tallies both into a block buffer. When that buffer fills or
 * the statistics suggest a cut, the block is priced as stored, fixed and dynamic and sent in the
 * cheapest form through a bit writer. Errors are recorded as a message while the work runs on, and
 * the entry's result reports them at the end. One state holds all buffers and can serve many
 * entries in turn, but not two at once.
 */
#include "ziparchive/Deflate.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <new>

#include "ziparchive/HuffmanCode.h"

namespace vindral::zip {

namespace {

// Window and match search.
constexpr unsigned kWindowSize = 32768;  // the farthest a match may reach back is a little less
constexpr unsigned kWindowMask = kWindowSize - 1;
constexpr unsigned kWindowBytes = 2 * kWindowSize;
constexpr unsigned kMinMatch = 3;
constexpr unsigned kMaxMatch = 258;
constexpr unsigned kMinLookahead = kMaxMatch + kMinMatch + 1;
// 32768 - 262 = 32506. Staying below the full window means that the m_prev slot of a reachable
// candidate has not yet been taken over by a newer position.
constexpr unsigned kMaxDistance = kWindowSize - kMinLookahead;
// 32768 + 32506 = 65274, which is kMinLookahead bytes short of the window's end. Up to here a
// longest match still fits into the buffer without sliding.
constexpr unsigned kSlideAt = kWindowSize + kMaxDistance;
constexpr unsigned kHashBits = 15;
constexpr unsigned kHashSize = 1u << kHashBits;
constexpr unsigned kHashMask = kHashSize - 1;
constexpr unsigned kHashShift = 5;  // three shifts push a byte out of the hash
constexpr unsigned kNoPosition = 0;
constexpr unsigned kTooFar = 4096;  // a 3-byte match farther back than this costs more than its literals
constexpr unsigned kFirstLazyLevel = 4;
constexpr unsigned kLastFastFlagLevel = 2;
constexpr int kFirstMaximumFlagLevel = 8;  ///< from this level on, the header says "maximum"

// Blocks.
constexpr unsigned kBlockBufferEntries = 32768;
// Tallying reports a full block at 32767 entries, and the loops flush it before they tally again,
// so an index into the block buffers stays below their size.
constexpr unsigned kBlockEntryLimit = kBlockBufferEntries - 1;
constexpr unsigned kEstimateEvery = 4096;
constexpr unsigned kStoredBlockMax = 0xFFFF;
constexpr unsigned kStoredBlockOverhead = 4;  // LEN and NLEN
constexpr unsigned kBlockHeaderBits = 3;
enum BlockType : unsigned { kStoredBlock = 0, kFixedBlock = 1, kDynamicBlock = 2 };

// Codes.
constexpr unsigned kLiterals = 256;
constexpr unsigned kEndOfBlock = 256;
constexpr unsigned kLengthCodes = 29;
constexpr unsigned kLitLenCodes = kLiterals + 1 + kLengthCodes;
constexpr unsigned kFixedLitLenCodes = 288;
constexpr unsigned kDistanceCodes = 30;
constexpr unsigned kBitLengthCodes = 19;
constexpr unsigned kMaxBitLengthBits = 7;
constexpr unsigned kRepeatPrevious = 16;   // 3 to 6 more of the previous length, 2 extra bits
constexpr unsigned kRepeatZeros = 17;      // 3 to 10 zeros, 3 extra bits
constexpr unsigned kRepeatManyZeros = 18;  // 11 to 138 zeros, 7 extra bits
constexpr unsigned kMinLitLenCount = 257;
constexpr unsigned kMinDistanceCount = 1;
constexpr unsigned kMinBitLengthCount = 4;
constexpr unsigned kHeaderCountBits = 5 + 5 + 4;
constexpr unsigned kBitLengthFieldBits = 3;
constexpr unsigned kFixedDistanceBits = 5;

constexpr std::array<uint8_t, kLengthCodes> kLengthExtraBits = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                                2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<uint8_t, kDistanceCodes> kDistanceExtraBits = {
    0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr std::array<uint8_t, kBitLengthCodes> kBitLengthExtraBits = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                                      0, 0, 0, 0, 0, 0, 2, 3, 7};
constexpr std::array<uint8_t, kBitLengthCodes> kBitLengthOrder = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                                  11, 4,  12, 3, 13, 2, 14, 1, 15};

// Distance codes 0 to 15 cover distances below 256 one by one; above, the table is indexed by distance / 128.
constexpr unsigned kShortDistances = 256;
constexpr unsigned kLongDistanceShift = 7;
constexpr unsigned kFirstLongDistanceCode = 16;

// Search effort of one level: how long to follow a hash chain and when to be content with what was
// found.
struct LevelParameters {
  unsigned goodLength;  // a previous match this long cuts the chain search to a quarter
  unsigned maxLazy;     // no search for a better match after one this long (levels 1 to 3: longest inserted)
  unsigned niceLength;  // a match this long ends the search
  unsigned maxChain;
};
// Indexed by the level itself. Level 8, for example, follows up to 1024 candidates, or 256 once
// the previous match has 32 bytes.
constexpr std::array<LevelParameters, 10> kLevels = {{{0, 0, 0, 0},
                                                      {4, 4, 8, 4},
                                                      {4, 5, 16, 8},
                                                      {4, 6, 32, 32},
                                                      {4, 4, 16, 16},
                                                      {8, 16, 32, 32},
                                                      {8, 16, 128, 128},
                                                      {8, 32, 128, 256},
                                                      {32, 128, 258, 1024},
                                                      {32, 258, 258, 4096}}};
constexpr int kMinLevel = 1;
constexpr int kMaxLevel = 8;

constexpr const char* kBadLevel = "bad pack level";
constexpr const char* kInsufficientLookahead = "insufficient lookahead";
constexpr const char* kNoFuture = "no future";
constexpr const char* kWildScan = "wild scan";
constexpr const char* kNoRoom = "more < 2";
constexpr const char* kLengthTable = "ct_init: length != 256";
constexpr const char* kDistanceTable = "ct_init: dist != 256";
constexpr const char* kLongDistanceTable = "ct_init: 256+dist != 512";
constexpr const char* kBadMatch = "ct_tally: bad match";
constexpr const char* kBadDistanceCode = "bad d_code";
constexpr const char* kBadRepeat = " 3_6?";
constexpr const char* kNotEnoughCodes = "not enough codes";
constexpr const char* kTooManyCodes = "too many codes";
constexpr const char* kInvalidLength = "invalid length";
constexpr const char* kInconsistentBitCounts = "inconsistent bit counts";
constexpr const char* kBadCompressedSize = "bad compressed size";
constexpr const char* kWriteFailed = "write failed";

// Counts the equal leading bytes of a and b, at most `limit`, and reads nothing beyond it. Eight
// bytes are compared at once; the lowest differing bit of the XOR tells the byte on a
// little-endian machine. If the first difference is in byte 3, there are 24 to 31 trailing zeros,
// and dividing by 8 gives 3. memcpy is used because neither pointer need be aligned.
unsigned matchLength(const uint8_t* a, const uint8_t* b, unsigned limit) {
  unsigned n = 0;
  for (; n + sizeof(uint64_t) <= limit; n += sizeof(uint64_t)) {
    uint64_t x = 0;
    uint64_t y = 0;
    std::memcpy(&x, a + n, sizeof x);
    std::memcpy(&y, b + n, sizeof y);
    if (const uint64_t differ = x ^ y; differ != 0) {
      if constexpr (std::endian::native == std::endian::little)
        return n + static_cast<unsigned>(std::countr_zero(differ)) / 8;
      else
        return n + static_cast<unsigned>(std::countl_zero(differ)) / 8;
    }
  }
  while (n < limit && a[n] == b[n]) ++n;
  return n;
}

}  // namespace

// The whole encoder in one object. Its buffers take more than 288 KiB, so it is created on the
// heap and kept between entries; run resets what belongs to one entry and leaves the code tables
// in place.
class DeflateState {
 public:
  uint32_t run(DeflateStreams& streams, uint8_t* output, int level, uint16_t& flags,
               uint64_t& compressedLength);
  const char* error() const { return m_error; }

 private:
  // A later message replaces an earlier one, and the next run clears it. Callers mostly carry on
  // after setting it, since run checks it at the end.
  void setError(const char* message) { m_error = message; }

  // Input and window.
  void startWindow();
  void fillWindow();
  size_t readInput(uint8_t* into, size_t count);
  void slide();
  // Puts the position at the head of its hash chain and returns the former head, the nearest
  // earlier candidate. The hash rolls: m_hash must already hold the two bytes at the position,
  // from the insertion just before or from seedHash, and the third byte must have been read. For
  // "abc", seedHash leaves 3138 and the insertion makes it 2083. Different strings can share a
  // hash, so candidates still have to be compared.
  unsigned insert(unsigned position) {
    m_hash = ((m_hash << kHashShift) ^ m_window[position + 2]) & kHashMask;
    const unsigned chainHead = m_head[m_hash];
    m_prev[position & kWindowMask] = static_cast<uint16_t>(chainHead);
    m_head[m_hash] = static_cast<uint16_t>(position);
    return chainHead;
  }
  // Restarts the rolling hash with two bytes, needed at the start and wherever positions were
  // passed over without insertion.
  void seedHash(unsigned position) {
    m_hash = m_window[position];
    m_hash = ((m_hash << kHashShift) ^ m_window[position + 1]) & kHashMask;
  }
  unsigned longestMatch(unsigned candidate);
  void compressLazy();
  void compressFast();

  // Blocks.
  void buildTables();
  void startBlock();
  // Takes the distance less one. Distance 1000 gives 999, and 999 >> 7 is 7, so entry 256 + 7
  // answers code 19. The shift loses nothing, because from code 16 on a code spans at least 128
  // distances.
  unsigned distanceCode(unsigned distanceMinusOne) const {
    return distanceMinusOne < kShortDistances
               ? m_distanceCode[distanceMinusOne]
               : m_distanceCode[kShortDistances + (distanceMinusOne >> kLongDistanceShift)];
  }
  bool tallyLiteral(uint8_t byte);
  bool tallyMatch(unsigned distance, unsigned lengthMinusMin);
  bool blockShouldEnd() const;
  void flushBlock(bool last);
  void collectRuns(const uint8_t* lengths, unsigned count);
  void sendStored(const uint8_t* bytes, uint64_t count, bool last);
  void sendDynamicHeader(unsigned litLenCount, unsigned distanceCount, unsigned bitLengthCount);
  void sendData(const Code* litLen, const Code* distances);

  // Output.
  void sendBits(unsigned value, unsigned length) {
    // The subtraction wraps for a length of 0, so this one comparison catches both zero and too
    // long a length.
    if (length - 1u > kMaxCodeBits - 1u) setError(kInvalidLength);
    m_bitBuffer |= static_cast<uint64_t>(value) << m_bitCount;
    m_bitCount += length;
    if (m_bitCount >= 32) {
      putWord(static_cast<uint32_t>(m_bitBuffer));
      m_bitBuffer >>= 32;
      m_bitCount -= 32;
    }
  }
  void sendCode(const Code& code) { sendBits(code.bits, code.length); }
  // Writes the low byte first whatever the machine's byte order. Bytes put singly can leave any
  // fill level, so the room for all four is checked beforehand.
  void putWord(uint32_t word) {
    if (m_outputUsed + sizeof word > kDeflateOutputBytes) flushOutput();
    for (unsigned i = 0; i < sizeof word; ++i)
      m_output[m_outputUsed++] = static_cast<uint8_t>(word >> (8 * i));
    m_bytesOut += sizeof word;
  }
  void putByte(uint8_t byte) {
    if (m_outputUsed == kDeflateOutputBytes) flushOutput();
    m_output[m_outputUsed++] = byte;
    ++m_bytesOut;
  }
  void alignToByte();
  void flushOutput();
  // Bits produced so far, pending ones included. flushBlock compares this with the size it
  // calculated.
  uint64_t bitsSent() const { return m_bytesOut * 8 + m_bitCount; }

  // The entry in progress.
  DeflateStreams* m_streams;
  uint8_t* m_output;
  size_t m_outputUsed;
  const char* m_error;
  int m_level;
  LevelParameters m_parameters;
  bool m_inputEnded;
  bool m_writeFailed;

  // Window and hash chains; position 0 stands for no position.
  uint8_t m_window[kWindowBytes];
  uint16_t m_head[kHashSize];
  uint16_t m_prev[kWindowSize];
  // Rolling hash of the three bytes at the last inserted position; it does not depend on where
  // they lie, so a slide leaves it valid.
  unsigned m_hash;
  unsigned m_position;
  unsigned m_lookahead;
  unsigned m_matchStart;
  long m_blockStart;  // negative once the block's first bytes have slid out of the window
  unsigned m_matchLength;
  unsigned m_prevLength;
  unsigned m_prevMatch;
  // In the lazy loop, the byte before m_position is not tallied yet: it may become a literal or
  // the start of a match.
  bool m_matchAvailable;

  // The block being gathered: per entry a literal byte or a length - 3, and a distance (0 for a literal).
  uint8_t m_literals[kBlockBufferEntries];
  uint16_t m_distances[kBlockBufferEntries];
  unsigned m_entries;
  unsigned m_matches;
  uint32_t m_litLenFrequency[kLitLenCodes];
  uint32_t m_distanceFrequency[kDistanceCodes];
  uint32_t m_bitLengthFrequency[kBitLengthCodes];
  uint8_t m_litLenLengths[kLitLenCodes];
  uint8_t m_distanceLengths[kDistanceCodes];
  uint8_t m_bitLengthLengths[kBitLengthCodes];
  Code m_litLenCodes[kLitLenCodes];
  Code m_distanceCodes[kDistanceCodes];
  Code m_bitLengthCodes[kBitLengthCodes];
  // Both code-length lists as bit-length symbols, with their extra values.
  uint8_t m_runSymbols[kLitLenCodes + kDistanceCodes];
  uint8_t m_runExtra[kLitLenCodes + kDistanceCodes];
  unsigned m_runCount;

  // Built once per state.
  bool m_tablesBuilt;
  uint8_t m_fixedLitLenLengths[kFixedLitLenCodes];
  Code m_fixedLitLenCodes[kFixedLitLenCodes];
  Code m_fixedDistanceCodes[kDistanceCodes];
  uint8_t m_lengthCode[kMaxMatch - kMinMatch + 1];
  uint8_t m_distanceCode[2 * kShortDistances];
  uint16_t m_lengthBase[kLengthCodes];
  uint16_t m_distanceBase[kDistanceCodes];

  // Bit writer: bits leave from the low end of the buffer.
  uint64_t m_bitBuffer;
  unsigned m_bitCount;
  uint64_t m_bytesOut;
  // Size of the stream as calculated from the block costs, kept apart from the bits really written
  // so that the two can be checked against each other.
  uint64_t m_compressedBits;
};

void DeflateStateDeleter::operator()(DeflateState* state) const noexcept {
  delete state;
}

// The zero fill also matters for m_tablesBuilt, which must be false before the first entry. When
// memory runs out the result is an empty pointer, not an exception.
DeflateStatePtr createDeflateState() noexcept {
  // Value-initialised: every table and buffer starts zero-filled.
  return DeflateStatePtr(new (std::nothrow) DeflateState());
}

uint32_t deflateEntry(DeflateState& state, DeflateStreams& streams, uint8_t* output, int level,
                      uint16_t& flags, uint64_t& compressedLength) {
  return state.run(streams, output, level, flags, compressedLength);
}

// Null after an entry that went well. The text is a constant, but the state forgets it when the
// next entry starts.
const char* deflateErrorMessage(const DeflateState& state) {
  return state.error();
}

// Compresses one entry from the first read to the last write. A level outside 1 to 8 fails before
// anything is read, with the flags untouched and a length of 0. Flag bits are only added, so those
// already set by the caller survive. An empty input still yields a stream: a final fixed block of
// 3 header bits and a 7-bit end code, 2 bytes in all.
uint32_t DeflateState::run(DeflateStreams& streams, uint8_t* output, int level, uint16_t& flags,
                           uint64_t& compressedLength) {
  m_streams = &streams;
  m_output = output;
  m_outputUsed = 0;
  m_error = nullptr;
  m_writeFailed = false;
  m_bitBuffer = 0;
  m_bitCount = 0;
  m_bytesOut = 0;
  m_compressedBits = 0;
  compressedLength = 0;
  if (level < kMinLevel || level > kMaxLevel) {
    setError(kBadLevel);
    return kDeflateError;
  }
  m_level = level;
  m_parameters = kLevels[static_cast<size_t>(level)];
  if (level >= kFirstMaximumFlagLevel) flags |= kFlagMaximumCompression;
  if (level <= static_cast<int>(kLastFastFlagLevel)) flags |= kFlagFastCompression;
  if (!m_tablesBuilt) buildTables();

  startBlock();
  startWindow();
  if (level >= static_cast<int>(kFirstLazyLevel))
    compressLazy();
  else
    compressFast();
  // The last block has been aligned to a byte by now, so no bits are left behind in the bit
  // buffer.
  flushOutput();
  compressedLength = m_bytesOut;
  return m_error != nullptr ? kDeflateError : 0;
}

// ---- Input and window ----

size_t DeflateState::readInput(uint8_t* into, size_t count) {
  // Once the output is lost there is no point in reading on.
  const size_t got = m_writeFailed ? 0 : m_streams->read(into, count);
  if (got == 0) m_inputEnded = true;
  return got;
}

// Clearing m_head is enough to forget the previous entry: m_prev slots are reached through a head,
// and insert writes a position's slot before the position can be reached.
void DeflateState::startWindow() {
  std::fill(std::begin(m_head), std::end(m_head), static_cast<uint16_t>(kNoPosition));
  m_position = 0;
  m_blockStart = 0;
  m_matchStart = 0;
  // 2 means no match. compressFast leaves m_prevLength at this value, so its searches accept
  // anything from 3 bytes up.
  m_matchLength = m_prevLength = kMinMatch - 1;
  m_matchAvailable = false;
  m_inputEnded = false;
  m_lookahead = static_cast<unsigned>(readInput(m_window, kWindowBytes));
  if (m_lookahead == 0) return;
  fillWindow();
  // With fewer than two bytes of input this hashes stale bytes, which has no effect, because
  // nothing is inserted below three bytes of lookahead.
  seedHash(0);
}

// Moves the upper half of the window down and rebases what points into it. Chain entry 40000
// becomes 7232, while 20000 has left the window and becomes kNoPosition. m_prev keeps its slots,
// since subtracting 32768 does not change a position's masked index; just the values move.
void DeflateState::slide() {
  std::memcpy(m_window, m_window + kWindowSize, kWindowSize);
  m_position -= kWindowSize;
  m_matchStart = m_matchStart >= kWindowSize ? m_matchStart - kWindowSize : 0;
  m_blockStart -= static_cast<long>(kWindowSize);
  const auto down = [](uint16_t& entry) {
    entry = static_cast<uint16_t>(entry >= kWindowSize ? entry - kWindowSize : kNoPosition);
  };
  std::for_each(std::begin(m_head), std::end(m_head), down);
  std::for_each(std::begin(m_prev), std::end(m_prev), down);
}

// Keeps at least kMinLookahead bytes ahead of the position while the input lasts, so that a match is never
// cut short for want of bytes that are still to come.
void DeflateState::fillWindow() {
  while (m_lookahead < kMinLookahead && !m_inputEnded) {
    if (m_position >= kSlideAt) slide();
    // At least 2 here: with the position at most 65273 and the lookahead at most 261, 65536 -
    // 65273 - 261 = 2. A smaller value means that the bookkeeping is broken.
    const unsigned room = kWindowBytes - m_lookahead - m_position;
    if (room < 2) {
      setError(kNoRoom);
      return;
    }
    m_lookahead += static_cast<unsigned>(readInput(m_window + m_position + m_lookahead, room));
  }
}

// The longest match at the position among the chain from `candidate`, longer than the previous match;
// m_matchStart is set when one is found. Comparisons stop at the end of the bytes read.
unsigned DeflateState::longestMatch(unsigned candidate) {
  unsigned best = m_prevLength;
  const unsigned limit = std::min(kMaxMatch, m_lookahead);
  if (best >= limit) return best;
  const unsigned nice = std::min(m_parameters.niceLength, m_lookahead);
  unsigned chain = m_parameters.maxChain;
  if (m_prevLength >= m_parameters.goodLength) chain >>= 2;
  // Candidates must lie above this position. As it is never below 0, the same test also ends a
  // chain at kNoPosition.
  const unsigned stop = m_position > kMaxDistance ? m_position - kMaxDistance : kNoPosition;
  if (!m_inputEnded && kWindowBytes - m_position < kMinLookahead) setError(kInsufficientLookahead);
  if (m_position + limit > kWindowBytes) {
    setError(kWildScan);
    return best;
  }
  const uint8_t* scan = m_window + m_position;
  uint8_t scanLast = scan[best];
  uint8_t scanBeforeLast = scan[best - 1];
  do {
    if (candidate >= m_position) {
      setError(kNoFuture);
      break;
    }
    const uint8_t* match = m_window + candidate;
    // Cheapest rejection first: a longer match must agree at index `best`, where most candidates
    // fail. `continue` jumps to the loop condition, which steps to the next candidate and counts
    // down the chain.
    if (match[best] != scanLast || match[best - 1] != scanBeforeLast || match[0] != scan[0] ||
        match[1] != scan[1])
      continue;
    const unsigned length = 2 + matchLength(scan + 2, match + 2, limit - 2);
    if (length > best) {
      m_matchStart = candidate;
      best = length;
      // `nice` is no larger than `limit`, so a match that reaches the limit leaves here and
      // scan[best] below stays within the bytes read.
      if (length >= nice) break;
      scanLast = scan[best];
      scanBeforeLast = scan[best - 1];
    }
  } while ((candidate = m_prev[candidate & kWindowMask]) > stop && --chain != 0);
  return best;
}

// Lazy evaluation: a match found at one position is emitted only when the next position has none longer.
void DeflateState::compressLazy() {
  for (;;) {
    if (m_lookahead < kMinLookahead) {
      fillWindow();
      if (m_lookahead == 0) break;
    }
    const unsigned chainHead = m_lookahead >= kMinMatch ? insert(m_position) : kNoPosition;
    m_prevLength = m_matchLength;
    // Copied after fillWindow, so a slide has already rebased m_matchStart.
    m_prevMatch = m_matchStart;
    m_matchLength = kMinMatch - 1;
    if (chainHead != kNoPosition && m_prevLength < m_parameters.maxLazy &&
        m_position - chainHead <= kMaxDistance) {
      m_matchLength = std::min(longestMatch(chainHead), m_lookahead);
      // Treating it as no match lets the bytes go out as literals or join a later match.
      if (m_matchLength == kMinMatch && m_position - m_matchStart > kTooFar) m_matchLength = kMinMatch - 1;
    }
    if (m_prevLength >= kMinMatch && m_matchLength <= m_prevLength) {
      const unsigned lastInsertable = m_position + m_lookahead - kMinMatch;
      const bool endBlock = tallyMatch(m_position - 1 - m_prevMatch, m_prevLength - kMinMatch);
      // The match began at the previous position; both it and this one are in the hash already.
      m_lookahead -= m_prevLength - 1;
      // With a match of 5 that began at p - 1, the lookahead drops by 4, this loop moves the
      // position to p + 3 and the step after it to p + 4, the first byte behind the match.
      // Positions without three bytes left are passed over, not inserted.
      for (unsigned left = m_prevLength - 2; left > 0; --left)
        if (++m_position <= lastInsertable) insert(m_position);
      m_matchAvailable = false;
      m_matchLength = kMinMatch - 1;
      ++m_position;
      // Flushed after the position has passed the match, because flushBlock takes m_position as
      // the end of the block.
      if (endBlock) flushBlock(false);
    } else if (m_matchAvailable) {
      // Here the flush comes before the step: the literal is the byte before m_position, and the
      // byte at m_position belongs to the next block.
      if (tallyLiteral(m_window[m_position - 1])) flushBlock(false);
      ++m_position;
      --m_lookahead;
    } else {
      m_matchAvailable = true;
      ++m_position;
      --m_lookahead;
    }
  }
  // The last byte of the input may still be waiting. The answer can be ignored, as the final flush
  // follows at once.
  if (m_matchAvailable) tallyLiteral(m_window[m_position - 1]);
  flushBlock(true);
}

// Without lazy evaluation: a match is taken at once (levels 1 to 3).
void DeflateState::compressFast() {
  for (;;) {
    if (m_lookahead < kMinLookahead) {
      fillWindow();
      if (m_lookahead == 0) break;
    }
    const unsigned chainHead = m_lookahead >= kMinMatch ? insert(m_position) : kNoPosition;
    m_matchLength = kMinMatch - 1;
    if (chainHead != kNoPosition && m_position - chainHead <= kMaxDistance)
      m_matchLength = std::min(longestMatch(chainHead), m_lookahead);
    bool endBlock = false;
    if (m_matchLength >= kMinMatch) {
      endBlock = tallyMatch(m_position - m_matchStart, m_matchLength - kMinMatch);
      m_lookahead -= m_matchLength;
      // Short matches have all their positions inserted, so later searches can find them. Longer
      // ones are skipped for speed, which breaks the rolling hash, so it is seeded anew behind the
      // match.
      if (m_matchLength <= m_parameters.maxLazy && m_lookahead >= kMinMatch) {
        for (unsigned left = m_matchLength - 1; left > 0; --left) insert(++m_position);
        ++m_position;
      } else {
        m_position += m_matchLength;
        if (m_position + 1 < kWindowBytes) seedHash(m_position);
      }
    } else {
      endBlock = tallyLiteral(m_window[m_position]);
      --m_lookahead;
      ++m_position;
    }
    if (endBlock) flushBlock(false);
  }
  flushBlock(true);
}

// ---- Blocks ----

void DeflateState::buildTables() {
  unsigned length = 0;
  for (unsigned code = 0; code + 1 < kLengthCodes; ++code) {
    m_lengthBase[code] = static_cast<uint16_t>(length);
    for (unsigned n = 0; n < (1u << kLengthExtraBits[code]); ++n)
      m_lengthCode[length++] = static_cast<uint8_t>(code);
  }
  if (length != kMaxMatch - kMinMatch + 1) setError(kLengthTable);
  // The longest match has a code of its own although the code before could also express it.
  m_lengthCode[kMaxMatch - kMinMatch] = kLengthCodes - 1;
  m_lengthBase[kLengthCodes - 1] = kMaxMatch - kMinMatch;

  unsigned distance = 0;
  for (unsigned code = 0; code < kFirstLongDistanceCode; ++code) {
    m_distanceBase[code] = static_cast<uint16_t>(distance);
    for (unsigned n = 0; n < (1u << kDistanceExtraBits[code]); ++n)
      m_distanceCode[distance++] = static_cast<uint8_t>(code);
  }
  if (distance != kShortDistances) setError(kDistanceTable);
  // From here on one step stands for 128 distances: 256 becomes 2, so code 16 starts at entry 256
  // + 2.
  distance >>= kLongDistanceShift;
  for (unsigned code = kFirstLongDistanceCode; code < kDistanceCodes; ++code) {
    m_distanceBase[code] = static_cast<uint16_t>(distance << kLongDistanceShift);
    for (unsigned n = 0; n < (1u << (kDistanceExtraBits[code] - kLongDistanceShift)); ++n)
      m_distanceCode[kShortDistances + distance++] = static_cast<uint8_t>(code);
  }
  if (kShortDistances + distance != 2 * kShortDistances) setError(kLongDistanceTable);

  // The fixed codes of RFC 1951, 3.2.6.
  constexpr unsigned kFixedNineBitsFrom = 144;
  constexpr unsigned kFixedSevenBitsFrom = 256;
  constexpr unsigned kFixedEightBitsAgainFrom = 280;
  for (unsigned s = 0; s < kFixedLitLenCodes; ++s)
    m_fixedLitLenLengths[s] = s < kFixedNineBitsFrom         ? 8
                              : s < kFixedSevenBitsFrom      ? 9
                              : s < kFixedEightBitsAgainFrom ? 7
                                                             : 8;
  canonicalCodes(m_fixedLitLenLengths, kFixedLitLenCodes, m_fixedLitLenCodes);
  for (unsigned d = 0; d < kDistanceCodes; ++d)
    m_fixedDistanceCodes[d] = {static_cast<uint16_t>(reverseBits(d, kFixedDistanceBits)), kFixedDistanceBits};
  m_tablesBuilt = true;
}

void DeflateState::startBlock() {
  std::fill(std::begin(m_litLenFrequency), std::end(m_litLenFrequency), 0u);
  std::fill(std::begin(m_distanceFrequency), std::end(m_distanceFrequency), 0u);
  // One end-of-block symbol closes a block's data, so it needs a code and its cost is counted from
  // the start.
  m_litLenFrequency[kEndOfBlock] = 1;
  m_entries = 0;
  m_matches = 0;
}

bool DeflateState::tallyLiteral(uint8_t byte) {
  m_literals[m_entries] = byte;
  m_distances[m_entries] = 0;
  ++m_entries;
  ++m_litLenFrequency[byte];
  return blockShouldEnd();
}

// Takes the real distance but the length less 3, so 258 fits into a byte as 255. A match outside
// the format's or the window's range is recorded as an error and not stored. True asks the caller
// to flush.
bool DeflateState::tallyMatch(unsigned distance, unsigned lengthMinusMin) {
  const unsigned distanceMinusOne = distance - 1;
  if (distance == 0 || distanceMinusOne >= kMaxDistance || lengthMinusMin > kMaxMatch - kMinMatch ||
      distanceCode(distanceMinusOne) >= kDistanceCodes) {
    setError(kBadMatch);
    return false;
  }
  m_literals[m_entries] = static_cast<uint8_t>(lengthMinusMin);
  m_distances[m_entries] = static_cast<uint16_t>(distance);
  ++m_entries;
  ++m_matches;
  ++m_litLenFrequency[kLiterals + 1 + m_lengthCode[lengthMinusMin]];
  ++m_distanceFrequency[distanceCode(distanceMinusOne)];
  return blockShouldEnd();
}

// A block ends early when it compresses so well that new statistics may pay off; else when its buffer is
// full.
bool DeflateState::blockShouldEnd() const {
  // Levels 1 and 2 skip the estimate. Example: 4096 entries with 1000 matches of 4 extra distance
  // bits cost about 32768 + 9000 bits, or 5221 bytes. With 12000 input bytes covered, that is
  // below half, and matches are fewer than half the entries, so the block ends.
  if (m_level > static_cast<int>(kLastFastFlagLevel) && m_entries % kEstimateEvery == 0) {
    uint64_t estimateBits = static_cast<uint64_t>(m_entries) * 8;
    for (unsigned code = 0; code < kDistanceCodes; ++code)
      estimateBits += static_cast<uint64_t>(m_distanceFrequency[code]) * (5u + kDistanceExtraBits[code]);
    const long blockBytes = static_cast<long>(m_position) - m_blockStart;
    if (m_matches < m_entries / 2 && static_cast<long>(estimateBits / 8) < blockBytes / 2) return true;
  }
  return m_entries >= kBlockEntryLimit;
}

// The run-length form of a code-length list (RFC 1951, 3.2.7); bit-length frequencies are counted.
void DeflateState::collectRuns(const uint8_t* lengths, unsigned count) {
  constexpr unsigned kMinRepeat = 3;
  constexpr unsigned kMaxRepeatPrevious = 6;
  constexpr unsigned kMinManyZeros = 11;
  constexpr unsigned kMaxManyZeros = 138;
  const auto add = [this](unsigned symbol, unsigned extra) {
    m_runSymbols[m_runCount] = static_cast<uint8_t>(symbol);
    m_runExtra[m_runCount] = static_cast<uint8_t>(extra);
    ++m_runCount;
    ++m_bitLengthFrequency[symbol];
  };
  for (unsigned i = 0; i < count;) {
    const unsigned length = lengths[i];
    unsigned run = 1;
    while (i + run < count && lengths[i + run] == length) ++run;
    i += run;
    if (length == 0) {
      for (; run >= kMinManyZeros; run -= std::min(run, kMaxManyZeros))
        add(kRepeatManyZeros, std::min(run, kMaxManyZeros) - kMinManyZeros);
      if (run >= kMinRepeat) {
        add(kRepeatZeros, run - kMinRepeat);
        run = 0;
      }
    } else {
      // The length itself goes first, since symbol 16 can only repeat it. Twelve 8s become 8, then
      // 16 for six more (extra 3) and 16 for five (extra 2).
      add(length, 0);
      for (--run; run >= kMinRepeat; run -= std::min(run, kMaxRepeatPrevious))
        add(kRepeatPrevious, std::min(run, kMaxRepeatPrevious) - kMinRepeat);
    }
    for (; run > 0; --run) add(length, 0);
  }
}

// Ends the block at m_position and opens the next one there. The order is fixed: the code lengths
// give the runs, the runs give the bit-length frequencies, and these give the third tree, whose
// lengths are needed for the price.
void DeflateState::flushBlock(bool last) {
  // Code lengths of this block's own trees.
  huffmanLengths(m_litLenFrequency, kLitLenCodes, kMaxCodeBits, m_litLenLengths);
  huffmanLengths(m_distanceFrequency, kDistanceCodes, kMaxCodeBits, m_distanceLengths);
  unsigned litLenCount = kLitLenCodes;
  while (litLenCount > kMinLitLenCount && m_litLenLengths[litLenCount - 1] == 0) --litLenCount;
  unsigned distanceCount = kDistanceCodes;
  while (distanceCount > kMinDistanceCount && m_distanceLengths[distanceCount - 1] == 0) --distanceCount;

  std::fill(std::begin(m_bitLengthFrequency), std::end(m_bitLengthFrequency), 0u);
  m_runCount = 0;
  collectRuns(m_litLenLengths, litLenCount);
  collectRuns(m_distanceLengths, distanceCount);
  huffmanLengths(m_bitLengthFrequency, kBitLengthCodes, kMaxBitLengthBits, m_bitLengthLengths);
  unsigned bitLengthCount = kBitLengthCodes;
  // kBitLengthOrder puts the rarely used lengths last, so trailing zeros in that order need not be
  // sent.
  while (bitLengthCount > kMinBitLengthCount && m_bitLengthLengths[kBitLengthOrder[bitLengthCount - 1]] == 0)
    --bitLengthCount;

  // What the block costs each way.
  uint64_t dynamicBits = kHeaderCountBits + kBitLengthFieldBits * bitLengthCount;
  uint64_t fixedBits = 0;
  for (unsigned s = 0; s < kLitLenCodes; ++s) {
    const uint64_t frequency = m_litLenFrequency[s];
    const unsigned extra = s > kEndOfBlock ? kLengthExtraBits[s - kEndOfBlock - 1] : 0;
    dynamicBits += frequency * (m_litLenLengths[s] + extra);
    fixedBits += frequency * (m_fixedLitLenLengths[s] + extra);
  }
  for (unsigned d = 0; d < kDistanceCodes; ++d) {
    const uint64_t frequency = m_distanceFrequency[d];
    dynamicBits += frequency * (m_distanceLengths[d] + kDistanceExtraBits[d]);
    fixedBits += frequency * (kFixedDistanceBits + kDistanceExtraBits[d]);
  }
  for (unsigned c = 0; c < kBitLengthCodes; ++c)
    dynamicBits +=
        static_cast<uint64_t>(m_bitLengthFrequency[c]) * (m_bitLengthLengths[c] + kBitLengthExtraBits[c]);
  const uint64_t dynamicBytes = (dynamicBits + kBlockHeaderBits + 7) / 8;
  const uint64_t fixedBytes = (fixedBits + kBlockHeaderBits + 7) / 8;
  const uint64_t bestBytes = std::min(dynamicBytes, fixedBytes);
  const long storedLength = static_cast<long>(m_position) - m_blockStart;
  const unsigned lastBit = last ? 1u : 0u;

  // Stored needs the original bytes, so it is out of the question once the block's start has slid
  // away. It wins ties, and fixed wins ties against dynamic. 100 literals of 9 bits take 114 bytes
  // as a fixed block, against 104 stored.
  if (m_blockStart >= 0 && static_cast<uint64_t>(storedLength) + kStoredBlockOverhead <= bestBytes) {
    sendStored(m_window + m_blockStart, static_cast<uint64_t>(storedLength), last);
  } else if (fixedBytes == bestBytes) {
    sendBits(kFixedBlock << 1 | lastBit, kBlockHeaderBits);
    m_compressedBits += kBlockHeaderBits + fixedBits;
    sendData(m_fixedLitLenCodes, m_fixedDistanceCodes);
  } else {
    // All three tables are built, whatever the first one answers.
    const bool litLenComplete = canonicalCodes(m_litLenLengths, kLitLenCodes, m_litLenCodes);
    const bool distanceComplete = canonicalCodes(m_distanceLengths, kDistanceCodes, m_distanceCodes);
    const bool bitLengthComplete = canonicalCodes(m_bitLengthLengths, kBitLengthCodes, m_bitLengthCodes);
    if (!(litLenComplete && distanceComplete && bitLengthComplete)) setError(kInconsistentBitCounts);
    sendBits(kDynamicBlock << 1 | lastBit, kBlockHeaderBits);
    m_compressedBits += kBlockHeaderBits + dynamicBits;
    sendDynamicHeader(litLenCount, distanceCount, bitLengthCount);
    sendData(m_litLenCodes, m_distanceCodes);
  }
  // Checked before the final padding, which m_compressedBits does not include yet.
  if (m_compressedBits != bitsSent()) setError(kBadCompressedSize);
  startBlock();
  m_blockStart = static_cast<long>(m_position);
  if (last) {
    alignToByte();
    m_compressedBits = (m_compressedBits + 7) & ~uint64_t{7};
  }
}

// Stored blocks of at most 65535 bytes each; only the last carries the final-block bit.
void DeflateState::sendStored(const uint8_t* bytes, uint64_t count, bool last) {
  do {
    const auto piece = static_cast<unsigned>(std::min<uint64_t>(count, kStoredBlockMax));
    count -= piece;
    sendBits(kStoredBlock << 1 | (last && count == 0 ? 1u : 0u), kBlockHeaderBits);
    alignToByte();
    // The padding after the header depends on the bits before it. With 5 bits sent earlier and 10
    // bytes to store, 5 + 3 gives 8 bits, and 8 * (4 + 10) more make 120.
    m_compressedBits = ((m_compressedBits + kBlockHeaderBits + 7) & ~uint64_t{7}) +
                       8 * (kStoredBlockOverhead + static_cast<uint64_t>(piece));
    const unsigned complement = ~piece & kStoredBlockMax;
    putByte(static_cast<uint8_t>(piece));
    putByte(static_cast<uint8_t>(piece >> 8));
    putByte(static_cast<uint8_t>(complement));
    putByte(static_cast<uint8_t>(complement >> 8));
    for (unsigned done = 0; done < piece;) {
      if (m_outputUsed == kDeflateOutputBytes) flushOutput();
      const auto part =
          static_cast<unsigned>(std::min<size_t>(piece - done, kDeflateOutputBytes - m_outputUsed));
      std::memcpy(m_output + m_outputUsed, bytes + done, part);
      m_outputUsed += part;
      m_bytesOut += part;
      done += part;
    }
    bytes += piece;
  } while (count > 0);
}

// The counts are sent less their minimum: 286, 30 and 19 go out as 29, 29 and 15. The bit-length
// code must come before the runs, which are written with it. m_runSymbols has to hold both lists
// of the same block.
void DeflateState::sendDynamicHeader(unsigned litLenCount, unsigned distanceCount, unsigned bitLengthCount) {
  if (litLenCount < kMinLitLenCount || distanceCount < kMinDistanceCount ||
      bitLengthCount < kMinBitLengthCount)
    setError(kNotEnoughCodes);
  if (litLenCount > kLitLenCodes || distanceCount > kDistanceCodes || bitLengthCount > kBitLengthCodes)
    setError(kTooManyCodes);
  sendBits(litLenCount - kMinLitLenCount, 5);
  sendBits(distanceCount - kMinDistanceCount, 5);
  sendBits(bitLengthCount - kMinBitLengthCount, 4);
  for (unsigned i = 0; i < bitLengthCount; ++i)
    sendBits(m_bitLengthLengths[kBitLengthOrder[i]], kBitLengthFieldBits);
  for (unsigned i = 0; i < m_runCount; ++i) {
    const unsigned symbol = m_runSymbols[i];
    sendCode(m_bitLengthCodes[symbol]);
    if (symbol == kRepeatPrevious && m_runExtra[i] > 3) setError(kBadRepeat);
    if (const unsigned extra = kBitLengthExtraBits[symbol]; extra != 0) sendBits(m_runExtra[i], extra);
  }
}

// Replays the gathered entries with the given codes; a distance of 0 marks a literal. For length
// 13 at distance 1000 it sends the length code 9 with extra bit 0, then distance code 19 with 999
// - 768 = 231 in 8 extra bits.
void DeflateState::sendData(const Code* litLen, const Code* distances) {
  for (unsigned i = 0; i < m_entries; ++i) {
    const unsigned distance = m_distances[i];
    const unsigned value = m_literals[i];
    if (distance == 0) {
      sendCode(litLen[value]);
      continue;
    }
    const unsigned lengthCode = m_lengthCode[value];
    sendCode(litLen[kLiterals + 1 + lengthCode]);
    if (const unsigned extra = kLengthExtraBits[lengthCode]; extra != 0)
      sendBits(value - m_lengthBase[lengthCode], extra);
    const unsigned distanceMinusOne = distance - 1;
    const unsigned code = distanceCode(distanceMinusOne);
    if (code >= kDistanceCodes) {
      setError(kBadDistanceCode);
      continue;
    }
    sendCode(distances[code]);
    if (const unsigned extra = kDistanceExtraBits[code]; extra != 0)
      sendBits(distanceMinusOne - m_distanceBase[code], extra);
  }
  sendCode(litLen[kEndOfBlock]);
}

// ---- Output ----

void DeflateState::alignToByte() {
  while (m_bitCount > 0) {
    putByte(static_cast<uint8_t>(m_bitBuffer));
    m_bitBuffer >>= 8;
    m_bitCount = m_bitCount > 8 ? m_bitCount - 8 : 0;
  }
  m_bitBuffer = 0;
}

// After a failed write the buffer is still emptied, and its bytes are dropped without another call
// to write. That keeps room for the encoder until it reaches its end.
void DeflateState::flushOutput() {
  if (m_outputUsed == 0) return;
  if (!m_writeFailed && !m_streams->write(m_output, m_outputUsed)) {
    m_writeFailed = true;
    setError(kWriteFailed);
  }
  m_outputUsed = 0;
}

}  // namespace vindral::zip
