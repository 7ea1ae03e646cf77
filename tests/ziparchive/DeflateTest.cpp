// The compressor, CRC-32 and DOS times, checked against zlib's raw inflater and CRC and against hand values.
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <queue>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SampleData.h"
#include "ziparchive/Crc32.h"
#include "ziparchive/Deflate.h"
#include "ziparchive/DosTime.h"
#include "ziparchive/HuffmanCode.h"

namespace vindral::zip {
namespace {

using test::logLikeText;
using test::mostlyZero;
using test::randomBytes;

/// Feeds a string in reads of at most `readLimit` bytes and collects the output.
class MemoryStreams final : public DeflateStreams {
 public:
  explicit MemoryStreams(const std::string& input, size_t readLimit = 65536, size_t failWriteAt = SIZE_MAX)
      : m_input(input), m_readLimit(readLimit), m_failWriteAt(failWriteAt) {}

  size_t read(uint8_t* into, size_t count) override {
    largestRead = std::max(largestRead, count);
    const size_t n = std::min({count, m_readLimit, m_input.size() - m_at});
    std::memcpy(into, m_input.data() + m_at, n);
    m_at += n;
    return n;
  }
  bool write(uint8_t* bytes, size_t count) override {
    ++writes;
    largestWrite = std::max(largestWrite, count);
    if (writes >= m_failWriteAt) return false;
    output.append(reinterpret_cast<const char*>(bytes), count);
    return true;
  }

  std::string output;
  size_t largestRead = 0;
  size_t largestWrite = 0;
  size_t writes = 0;
  size_t consumed() const { return m_at; }

 private:
  const std::string& m_input;
  size_t m_readLimit;
  size_t m_failWriteAt;
  size_t m_at = 0;
};

/// zlib's raw inflater: the input back, or an error text.
std::string inflateRaw(const std::string& compressed, size_t expectedSize, bool& ok) {
  z_stream stream{};
  ok = inflateInit2(&stream, -MAX_WBITS) == Z_OK;
  std::string out(expectedSize + 1, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
  stream.avail_in = static_cast<uInt>(compressed.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = inflate(&stream, Z_FINISH);
  // The stream must end exactly where the data ends.
  ok = ok && result == Z_STREAM_END && stream.avail_in == 0;
  out.resize(stream.total_out);
  inflateEnd(&stream);
  return out;
}

struct Compressed {
  uint32_t result;
  std::string bytes;
  uint16_t flags = 0;
};

Compressed compress(DeflateState& state, const std::string& input, int level = kDeflateLevel,
                    size_t readLimit = 65536) {
  MemoryStreams streams(input, readLimit);
  std::vector<uint8_t> output(kDeflateOutputBytes);
  uint64_t length = 0;
  Compressed out;
  out.result = deflateEntry(state, streams, output.data(), level, out.flags, length);
  EXPECT_EQ(length, streams.output.size());
  EXPECT_LE(streams.largestRead, 65536u);
  EXPECT_LE(streams.largestWrite, kDeflateOutputBytes);
  out.bytes = std::move(streams.output);
  return out;
}

unsigned firstBlockType(const std::string& stream) {
  return (static_cast<unsigned char>(stream[0]) >> 1) & 3u;
}
constexpr unsigned kStored = 0;
constexpr unsigned kFixed = 1;
constexpr unsigned kDynamic = 2;

TEST(Crc32, MatchesTheCheckValueAndZlibAcrossPieces) {
  EXPECT_EQ(crc32Update(0, "123456789", 9), 0xCBF43926u);
  EXPECT_EQ(crc32Update(0, "", 0), 0u);
  EXPECT_EQ(crc32Update(0x1234, nullptr, 5), 0u);
  const std::string data = randomBytes(100003);
  const uLong expected =
      crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
  for (size_t split : {size_t{0}, size_t{1}, size_t{3}, size_t{4097}, data.size()}) {
    const uint32_t first = crc32Update(0, data.data(), split);
    EXPECT_EQ(crc32Update(first, data.data() + split, data.size() - split), expected) << split;
  }
}

TEST(DosTime, PacksUtcFieldsAndClampsToTheFormatsYears) {
  struct Case {
    int64_t unixSeconds;
    uint32_t expected;
  };
  // Dates by hand: (year - 1980) * 512 + month * 32 + day; times: hour * 2048 + minute * 32 + second / 2.
  const Case cases[] = {
      {0, (0u * 512 + 1 * 32 + 1) << 16},                                           // 1970: clamped
      {315532799, (0u * 512 + 1 * 32 + 1) << 16},                                   // the last second of 1979
      {315532800, (0u * 512 + 1 * 32 + 1) << 16},                                   // 1980-01-01 00:00:00
      {1709171737, (44u * 512 + 2 * 32 + 29) << 16 | (1 * 2048 + 55 * 32 + 18)},    // 2024-02-29 01:55:37
      {1798539337, (46u * 512 + 12 * 32 + 29) << 16 | (10 * 2048 + 15 * 32 + 18)},  // 2026-12-29 10:15:37
      {4354819199, (127u * 512 + 12 * 32 + 31) << 16 | (23 * 2048 + 59 * 32 + 29)},  // 2107-12-31 23:59:59
      {4354819200, (127u * 512 + 12 * 32 + 31) << 16 | (23 * 2048 + 59 * 32 + 29)},  // 2108: clamped
  };
  for (const Case& c : cases) EXPECT_EQ(dosDateTime(c.unixSeconds), c.expected) << c.unixSeconds;
}

/// The cost of an optimal prefix code without a length limit: the sum of the weights of all merged nodes.
uint64_t optimalCost(const std::vector<uint32_t>& frequencies) {
  std::priority_queue<uint64_t, std::vector<uint64_t>, std::greater<>> queue;
  for (const uint32_t f : frequencies)
    if (f != 0) queue.push(f);
  uint64_t cost = 0;
  while (queue.size() > 1) {
    const uint64_t a = queue.top();
    queue.pop();
    const uint64_t b = queue.top();
    queue.pop();
    cost += a + b;
    queue.push(a + b);
  }
  return cost;
}

TEST(HuffmanCode, LengthsStayWithinTheirLimitAndFormACompleteCode) {
  struct Case {
    const char* name;
    std::vector<uint32_t> frequencies;
    unsigned maxBits;
  };
  std::vector<uint32_t> fibonacci30(30);
  std::vector<uint32_t> fibonacci19(19);
  for (unsigned i = 0; i < 30; ++i) fibonacci30[i] = i < 2 ? 1 : fibonacci30[i - 1] + fibonacci30[i - 2];
  std::copy_n(fibonacci30.begin(), 19, fibonacci19.begin());
  std::vector<uint32_t> random(286);
  std::mt19937 generator(5);
  for (uint32_t& f : random) f = generator() % 4 == 0 ? 0 : static_cast<uint32_t>(generator() % 5000);
  const std::vector<Case> cases = {
      {"random literals", random, 15},
      {"Fibonacci beyond 15 bits", fibonacci30, 15},
      {"Fibonacci beyond 7 bits", fibonacci19, 7},
      {"one symbol", {0, 0, 9, 0}, 15},
      {"no symbol", {0, 0, 0}, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto count = static_cast<unsigned>(c.frequencies.size());
    std::vector<uint8_t> lengths(count);
    huffmanLengths(c.frequencies.data(), count, c.maxBits, lengths.data());
    std::vector<Code> codes(count);
    EXPECT_TRUE(canonicalCodes(lengths.data(), count, codes.data()));
    uint64_t cost = 0;
    unsigned used = 0;
    for (unsigned s = 0; s < count; ++s) {
      EXPECT_LE(lengths[s], c.maxBits);
      cost += uint64_t{c.frequencies[s]} * lengths[s];
      if (lengths[s] != 0) ++used;
      EXPECT_TRUE(c.frequencies[s] == 0 || lengths[s] != 0) << s;
    }
    EXPECT_GE(used, 2u);
    // A more frequent symbol never gets a longer code.
    for (unsigned a = 0; a < count; ++a)
      for (unsigned b = 0; b < count; ++b)
        if (c.frequencies[a] > c.frequencies[b] && c.frequencies[b] != 0) {
          EXPECT_LE(lengths[a], lengths[b]) << a << " and " << b;
        }
    // Without overflow the code is optimal.
    const uint64_t unlimited = optimalCost(c.frequencies);
    EXPECT_GE(cost, unlimited);
    EXPECT_TRUE(c.frequencies.size() != 286 || cost == unlimited) << cost << " against " << unlimited;
  }
}

TEST(Deflate, EveryStreamInflatesToItsInput) {
  struct Case {
    const char* name;
    std::string input;
  };
  std::string skewed;  // byte frequencies like the Fibonacci numbers push code lengths past their limits
  for (unsigned a = 1, b = 1, symbol = 0; symbol < 24; ++symbol, b = a + b, a = b - a)
    skewed.append(a, static_cast<char>('A' + symbol));
  std::shuffle(skewed.begin(), skewed.end(), std::mt19937(3));
  std::string runs;
  for (unsigned i = 0; i < 3000; ++i) runs.append(1 + i % 300, static_cast<char>(i % 7));
  const std::vector<Case> cases = {
      {"empty", ""},
      {"one byte", "x"},
      {"two bytes", "xy"},
      {"short text", "hello, hello, hello world"},
      {"log text of 65,400 bytes", logLikeText(65400)},
      {"log text of 98,200 bytes", logLikeText(98200)},
      {"window slide boundaries", logLikeText(65274 + 262)},
      {"one window", logLikeText(65536)},
      {"log text larger than the window", logLikeText(700001)},
      {"incompressible", randomBytes(size_t{100} * 1024)},
      {"incompressible of 65,400 bytes", randomBytes(65400)},
      {"mostly zero", mostlyZero(size_t{2} * 1024 * 1024)},
      {"one byte value", std::string(300000, 'a')},
      {"varied runs", runs},
      {"skewed frequencies", skewed},
      {"text after random", randomBytes(40000) + logLikeText(90000) + randomBytes(30000)},
  };
  // One state for everything: later entries must not see what earlier ones left behind.
  const DeflateStatePtr state = createDeflateState();
  ASSERT_TRUE(state);
  for (const Case& c : cases) {
    for (const size_t readLimit : {size_t{65536}, size_t{1000}}) {
      SCOPED_TRACE(std::string(c.name) + ", reads of " + std::to_string(readLimit));
      const Compressed out = compress(*state, c.input, kDeflateLevel, readLimit);
      ASSERT_EQ(out.result, 0u) << deflateErrorMessage(*state);
      EXPECT_EQ(out.flags, kFlagMaximumCompression);
      bool ok = false;
      EXPECT_EQ(inflateRaw(out.bytes, c.input.size(), ok), c.input);
      EXPECT_TRUE(ok);
    }
  }
}

TEST(Deflate, OtherLevelsInflateToo) {
  const DeflateStatePtr state = createDeflateState();
  const std::string input = logLikeText(150000) + std::string(20000, 'z') + randomBytes(5000);
  for (int level = 1; level <= 8; ++level) {
    SCOPED_TRACE(level);
    const Compressed out = compress(*state, input, level);
    ASSERT_EQ(out.result, 0u) << deflateErrorMessage(*state);
    EXPECT_EQ(out.flags, level <= 2 ? kFlagFastCompression : level >= 8 ? kFlagMaximumCompression : 0);
    bool ok = false;
    EXPECT_EQ(inflateRaw(out.bytes, input.size(), ok), input);
    EXPECT_TRUE(ok);
  }
  for (const int level : {0, 9}) {
    const Compressed out = compress(*state, input, level);
    EXPECT_EQ(out.result, kDeflateError);
    EXPECT_STREQ(deflateErrorMessage(*state), "bad pack level");
  }
}

TEST(Deflate, ChoosesTheBlockTypeThatIsSmallest) {
  const DeflateStatePtr state = createDeflateState();
  // Empty input: one final fixed-code block holding only the end-of-block code.
  EXPECT_EQ(compress(*state, "").bytes, std::string("\x03\x00", 2));
  EXPECT_EQ(firstBlockType(compress(*state, "hello, hello, hello world").bytes), kFixed);
  EXPECT_EQ(firstBlockType(compress(*state, logLikeText(100000)).bytes), kDynamic);

  // Incompressible data goes into stored blocks of at most 32767 bytes, 5 bytes of framing each.
  const std::string random = randomBytes(size_t{100} * 1024);
  const Compressed out = compress(*state, random);
  EXPECT_EQ(firstBlockType(out.bytes), kStored);
  EXPECT_LE(out.bytes.size(), random.size() + size_t{5} * 4);

  // A run of one byte: a literal, then matches of 258 at distance 1.
  const Compressed run = compress(*state, std::string(258 * 1000 + 1, 'a'));
  EXPECT_LT(run.bytes.size(), 300u);
}

TEST(Deflate, RatioOnLogTextIsNearZlibs) {
  const std::string text = logLikeText(1 << 20);
  const DeflateStatePtr state = createDeflateState();
  const Compressed ours = compress(*state, text);
  z_stream stream{};
  ASSERT_EQ(deflateInit2(&stream, kDeflateLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::string theirs(deflateBound(&stream, static_cast<uLong>(text.size())), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(theirs.data());
  stream.avail_out = static_cast<uInt>(theirs.size());
  ASSERT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
  theirs.resize(stream.total_out);
  deflateEnd(&stream);
  EXPECT_LE(static_cast<double>(ours.bytes.size()), 1.02 * static_cast<double>(theirs.size()));
}

TEST(Deflate, AFailedWriteFailsTheEntryAndStopsReading) {
  const DeflateStatePtr state = createDeflateState();
  const std::string input = randomBytes(1 << 20);
  MemoryStreams streams(input, 65536, 1);
  std::vector<uint8_t> output(kDeflateOutputBytes);
  uint64_t length = 0;
  uint16_t flags = 0;
  EXPECT_EQ(deflateEntry(*state, streams, output.data(), kDeflateLevel, flags, length), kDeflateError);
  EXPECT_STREQ(deflateErrorMessage(*state), "write failed");
  EXPECT_EQ(streams.writes, 1u);
  EXPECT_LT(streams.consumed(), input.size());

  // The state is fine for the next entry.
  const Compressed next = compress(*state, "after a failure");
  EXPECT_EQ(next.result, 0u);
  EXPECT_EQ(deflateErrorMessage(*state), nullptr);
}

}  // namespace
}  // namespace vindral::zip
