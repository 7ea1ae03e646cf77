/*
 * Checks the log from its memory up: the pool that hands out blocks, the header block that
 * describes the pool and the log path, and the records formatted into blocks. A record is
 * formatted first and may then be scrambled in place or enciphered into a copy; its second byte
 * tells which state it is in. The tests compare exact bytes and offsets, because the log files are
 * also read by the independent reader in QlogReader.h. The helper format() builds a record in a
 * fresh block for most of the record tests.
 */
#include <chrono>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "LogTestSupport.h"
#include "QlogReader.h"
#include "log/LogBuffer.h"
#include "log/LogHeader.h"
#include "log/LogRecord.h"
#include "support/TestSystem.h"

namespace vindral {
namespace {

using test::read64;

TEST(QelLogBuffer, HandsOutTheRegionLowestFirstThenHeapBlocksUpToTheLimit) {
  QelLogBuffer pool;
  const unsigned char* region = pool.regionAddress();
  ASSERT_NE(region, nullptr);
  // The region holds 100 blocks of 2048 bytes, and block i starts at 2048 * i, so block 7 lies at
  // offset 14336.
  EXPECT_EQ(pool.regionSize(), 204800u);

  std::vector<unsigned char*> blocks;
  for (int i = 0; i < 100; ++i) {
    blocks.push_back(pool.getBlock());
    ASSERT_EQ(blocks.back(), region + ptrdiff_t{2048} * i) << i;
  }
  unsigned char* extra = pool.getBlock();
  ASSERT_NE(extra, nullptr);
  // The region is used up after 100 blocks, so the 101st has to come from elsewhere.
  EXPECT_TRUE(extra < region || extra >= region + pool.regionSize());
  EXPECT_EQ(pool.totalBlocks(), 101u);
  // With 101 blocks out, 999 more reach the limit of 1100. The next request then gets null, which
  // a caller must expect.
  for (int i = 101; i < 1100; ++i) ASSERT_NE(pool.getBlock(), nullptr) << i;
  EXPECT_EQ(pool.getBlock(), nullptr);
  EXPECT_EQ(pool.totalBlocks(), 1100u);

  // A released block comes back first, zeroed.
  std::memset(blocks[7], 0xAB, 2048);
  pool.releaseBlock(blocks[7], false);
  unsigned char* again = pool.getBlock();
  ASSERT_EQ(again, blocks[7]);
  EXPECT_EQ(std::count(again, again + 2048, 0), 2048);

  std::vector<unsigned char*> used;
  pool.takeUsed(used);
  // The list counts hand-outs, not distinct blocks: 1100 first ones and block 7 a second time.
  // Releasing with false leaves its earlier entry in place.
  EXPECT_EQ(used.size(), 1101u);  // in the order handed out
  EXPECT_EQ(used.front(), region);
  EXPECT_EQ(used.back(), blocks[7]);
}

TEST(QelLogBuffer, ReleasedBlockIsReusedBeforeAnUnusedOne) {
  QelLogBuffer pool;
  unsigned char* first = pool.getBlock();
  unsigned char* second = pool.getBlock();
  // Passing true also empties the list of used blocks, so takeUsed below finds just the two handed
  // out afterwards.
  pool.releaseBlock(first, true);
  EXPECT_EQ(pool.getBlock(), first);
  // The second request finds no released block left and goes on with the untouched part of the
  // region.
  EXPECT_EQ(pool.getBlock(), second + 2048);
  std::vector<unsigned char*> used;
  pool.takeUsed(used);
  EXPECT_EQ(used.size(), 2u);  // the clear dropped the two listed before it
}

TEST(QelLogHeaderBlock, LaysOutItsFixedFieldsAndKeepsThePathInsideItsField) {
  QelLogBuffer pool;
  QelLogHeaderBlock header(pool.regionAddress(), pool.regionSize());
  const unsigned char* bytes = header.bytes();
  // The layout is the magic at 0, the header size at 4, the address and size of the pool region at
  // 12 and 20, those of a second region at 28 and 36, the path from 44 and a line end at 558.
  // Until a path and a second region are set, the 530 bytes between 28 and 558 are zero.
  EXPECT_EQ(std::memcmp(bytes, "QL20", 4), 0);
  EXPECT_EQ(read64(bytes + 4), 560u);
  EXPECT_EQ(read64(bytes + 12), reinterpret_cast<uintptr_t>(pool.regionAddress()));
  EXPECT_EQ(read64(bytes + 20), 204800u);
  EXPECT_EQ(bytes[558], 0x0D);
  EXPECT_EQ(bytes[559], 0x0A);
  EXPECT_EQ(std::count(bytes + 28, bytes + 558, 0), 530);

  const std::u16string longPath = u"/l/" + std::u16string(400, u'\x00e9');
  header.setPath(longPath);
  // The path field runs from 44 to 558, which is 514 bytes or 257 UTF-16 units. A path of 403
  // units is cut to that length and fills the field without a closing zero, so a reader must stop
  // at the field's end.
  EXPECT_EQ(header.path(), longPath.substr(0, 257));
  // The fourth unit is the first accented letter, and its low byte comes first.
  EXPECT_EQ(bytes[44 + 2 * 3], 0xE9);
  EXPECT_EQ(bytes[558], 0x0D);  // never overrun

  header.setPath(u"/short.qlog");
  EXPECT_EQ(header.path(), u"/short.qlog");
  // The short path takes 11 units, or 22 bytes. The remaining 492 must be cleared, or the tail of
  // the longer path would be read as part of it.
  EXPECT_EQ(std::count(bytes + 44 + 22, bytes + 558, 0), 558 - 44 - 22);  // no rest of the longer path

  int ring = 0;
  header.setRegion(&ring, 2048008);
  EXPECT_EQ(read64(bytes + 28), reinterpret_cast<uintptr_t>(&ring));
  EXPECT_EQ(read64(bytes + 36), 2048008u);
}

/// Whether `text` matches `shape`, where 'd' stands for any decimal digit.
bool hasShape(const std::string& text, const std::string& shape) {
  // Equal lengths are required first, which keeps the index below within both strings.
  if (text.size() != shape.size()) return false;
  for (size_t i = 0; i < text.size(); ++i)
    if (shape[i] == 'd' ? (text[i] < '0' || text[i] > '9') : text[i] != shape[i]) return false;
  return true;
}

// Formats one record into a fresh block and reads its text back.
struct Formatted {
  // Filled with a value other than zero, so that a zero found after the text was written by the
  // formatter. The record pointer leads into this vector; moving a Formatted keeps it valid, but a
  // copy would still point into the original's block.
  std::vector<unsigned char> block = std::vector<unsigned char>(2048, 0xEE);
  unsigned char* record = nullptr;
  std::string text() const {
    // The stored length includes the four bytes of the frame, so the text is four shorter and
    // starts behind them.
    const size_t length = record::length(record);
    return std::string(reinterpret_cast<const char*>(record) + 4, length > 4 ? length - 4 : 0);
  }
  std::vector<std::string> fields() const { return qlog::fields(text()); }
};

template <class... Args>
Formatted format(int level, const char* file, int line, const char* function, const char* module,
                 const char* message, const Args&... args) {
  Formatted result;
  QelRecordWriter writer{result.block.data(), 0, result.block.size()};
  result.record = formatRecord(writer, level, file, line, function, module, message, args...);
  return result;
}

TEST(LogRecord, HasTheFrameAndTheSevenTabSeparatedFields) {
  const Formatted r = format(1, "", 0, "vindral::ResizeNode::forwrad", "vindral", "size %d of %s", 3, "x");
  ASSERT_EQ(r.record, r.block.data());
  EXPECT_TRUE(isRecordComplete(r.record));
  // The frame is a start byte, a state byte and the length in two bytes, low byte first.
  EXPECT_EQ(r.record[0], 0xFF);
  EXPECT_EQ(r.record[1], 0x01);
  const auto fields = r.fields();
  ASSERT_EQ(fields.size(), 7u);
  EXPECT_TRUE(hasShape(fields[0], "dddd-dd-dd dd:dd:dd.ddd")) << fields[0];
  EXPECT_EQ(fields[1], "Error");
  // The thread number has no fixed width, so its shape is built from its own length; the second
  // check rules out an empty field.
  EXPECT_TRUE(hasShape(fields[2], std::string(fields[2].size(), 'd')) && !fields[2].empty());
  EXPECT_EQ(fields[3], ":0");
  EXPECT_EQ(fields[4], "vindral::ResizeNode::forwrad");
  EXPECT_EQ(fields[5], "vindral");
  EXPECT_EQ(fields[6], "size 3 of x");
  EXPECT_EQ(r.record[record::length(r.record)], 0);  // a zero follows the text, outside the length

  // Null pointers leave their fields empty but keep the TABs, so there are still seven fields. A
  // null file name drops the line number as well, unlike the empty name above, which gives ":0".
  // Time and thread vary from run to run and are taken from the record itself.
  const Formatted bare = format(3, nullptr, 0, nullptr, nullptr, "m");
  EXPECT_EQ(bare.fields(),
            (std::vector<std::string>{bare.fields()[0], "Info", bare.fields()[2], "", "", "", "m"}));

  // The position reads as "%s:%d" would write it.
  const std::pair<int, const char*> lines[] = {
      {1234, "src/a.cpp:1234"}, {-7, "src/a.cpp:-7"}, {0, "src/a.cpp:0"}};
  for (const auto& [line, position] : lines)
    EXPECT_EQ(format(1, "src/a.cpp", line, "f", "m", "x").fields()[3], position);
}

TEST(LogRecord, CarriesTheLocalTimeOfItsFormatting) {
  const auto localText = [](std::time_t at) {
    const std::tm parts = test::localTimeOf(at);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
    return std::string(text);
  };
  // The clock the records read: time() may lag it by a tick.
  const auto now = [] {
    struct timespec at {};
    ::clock_gettime(CLOCK_REALTIME, &at);
    return at.tv_sec;
  };
  // The clock is read on both sides of the formatting, so a second that ends in between is
  // accepted under either text. The pause after the first round makes sure that the next record
  // falls into a later second, which would expose a time text kept from before.
  for (int i = 0; i < 3; ++i) {
    const std::time_t before = now();
    const std::string stamp = format(1, "", 0, "f", "m", "x").fields()[0];
    const std::time_t after = now();
    // The first 19 characters are the date and time down to the second; the milliseconds are cut
    // off.
    const std::string seconds = stamp.substr(0, 19);
    EXPECT_TRUE(seconds == localText(before) || seconds == localText(after)) << stamp;
    if (i == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1100));  // the next second's text
  }
}

TEST(LogRecord, WritesTheFormatLiterallyWithoutArgumentsOrBehindTheMarker) {
  // Without arguments the format is copied as it stands, percent signs included; with arguments
  // "%%" becomes "%". A first argument whose low 32 bits are 0xF0F0F0F0 also makes the format
  // literal, even when it is 64 bits wide. This matters because "%s" would otherwise take that
  // number for a pointer. One more, 0xF0F0F0F1, is an ordinary argument again.
  struct Case {
    Formatted record;
    const char* message;
  } cases[] = {
      {format(2, "f.cpp", 12, "fn", "mod", "100% %s"), "100% %s"},
      {format(2, "f.cpp", 12, "fn", "mod", "100%% %s", "done"), "100% done"},
      {format(2, "f.cpp", 12, "fn", "mod", "%s %d", 0xF0F0F0F0u, 5), "%s %d"},
      {format(2, "f.cpp", 12, "fn", "mod", "%s %d", 0x12345678F0F0F0F0ull, 5), "%s %d"},
      {format(2, "f.cpp", 12, "fn", "mod", "%u", 0xF0F0F0F1u), "4042322161"},
  };
  for (const Case& c : cases) {
    const auto fields = c.record.fields();
    ASSERT_EQ(fields.size(), 7u);
    EXPECT_EQ(fields[3], "f.cpp:12");
    EXPECT_EQ(fields[6], c.message);
  }
}

TEST(LogRecord, NamesLevelsAndCallsEveryOtherLevelLast) {
  // Names exist for 0 to 5, and numbers outside that range, negative ones included, become "Last"
  // instead of reaching past a table.
  const std::pair<int, const char*> cases[] = {{0, "Fatal"}, {1, "Error"},     {2, "Warning"}, {3, "Info"},
                                               {4, "Debug"}, {5, "Perform"},   {6, "Last"},    {7, "Last"},
                                               {-1, "Last"}, {1 << 30, "Last"}};
  for (const auto& [level, name] : cases) EXPECT_EQ(format(level, "", 0, "", "", "m").fields()[1], name);
}

TEST(LogRecord, CutsALongMessageAtTheBlockEnd) {
  const std::string message(3000, 'm');
  const Formatted r = format(1, "", 0, "fn", "mod", "%s", message.c_str());
  // The last byte of the 2048 is kept for the closing zero, which the length does not count.
  EXPECT_EQ(record::length(r.record), 2047u);
  EXPECT_EQ(r.block[2047], 0);
  EXPECT_EQ(r.text().back(), 'm');

  // A function name that fills the block leaves the later fields out, TABs included.
  const std::string function(3000, 'f');
  const Formatted cut = format(1, "", 0, function.c_str(), "mod", "message");
  EXPECT_EQ(record::length(cut.record), 2047u);
  // Time, level, thread, position and the cut function name remain. A reader must therefore cope
  // with fewer than seven fields.
  EXPECT_EQ(cut.fields().size(), 5u);

  // A writer without a block yields no record, and the null return is how the caller learns of it.
  QelRecordWriter none{};
  EXPECT_EQ(formatRecord(none, 1, "", 0, "", "", "m"), nullptr);
}

TEST(LogRecord, ScramblesWholeWordsOnlyAndOnlyOnce) {
  Formatted r = format(1, nullptr, 0, nullptr, nullptr, "m");
  // Give the record a 13-byte payload by hand.
  const unsigned char payload[] = "abcdefghijklm";
  std::memcpy(r.record + 4, payload, 13);
  // The length is 4 bytes of frame plus 13 of payload, stored low byte first.
  r.record[2] = 17;
  r.record[3] = 0;
  ASSERT_TRUE(scrambleRecord(r.record));
  EXPECT_EQ(r.record[1], 0x03);
  const uint64_t key = scrambleConstant();
  // Of the 13 bytes, the first eight form a whole word and are XORed with the constant, its lowest
  // byte first. The other five are left as they were.
  for (size_t i = 0; i < 8; ++i)
    EXPECT_EQ(r.record[4 + i], static_cast<unsigned char>(payload[i] ^ (key >> (8 * i)))) << i;
  EXPECT_EQ(std::memcmp(r.record + 12, payload + 8, 5), 0);
  // A second XOR would bring the plain text back, so the state byte has to stop it. The call still
  // reports success.
  EXPECT_TRUE(scrambleRecord(r.record));  // already scrambled: unchanged
  EXPECT_EQ(r.record[4], static_cast<unsigned char>(payload[0] ^ key));

  // State 0x05 marks an enciphered record, as the next test shows. Scrambling it is refused and
  // leaves the state byte alone.
  r.record[1] = 0x05;
  EXPECT_FALSE(scrambleRecord(r.record));
  EXPECT_EQ(r.record[1], 0x05);
  EXPECT_FALSE(scrambleRecord(nullptr));
}

TEST(LogRecord, EnciphersAPaddedCopyAndLeavesTheRecordAlone) {
  Formatted r = format(1, nullptr, 0, nullptr, nullptr, "m");
  // A text of 2043 bytes, set by hand.
  std::memset(r.record + 4, 'e', 2043);
  // 2043 bytes of text and 4 of frame make 2047, or 0x7FF: 0xFF goes into the low byte and 7 into
  // the high one.
  r.record[2] = static_cast<unsigned char>((2047) & 0xFF);
  r.record[3] = static_cast<unsigned char>(2047 >> 8);
  std::vector<unsigned char> out;
  out.reserve(2068);
  ASSERT_TRUE(encipherRecord(r.record, out));
  // The text is padded from 2043 to 2048 bytes, and the frame adds 4. The result is larger than a
  // block, so it could not be written back in place.
  EXPECT_EQ(out.size(), 2052u);
  EXPECT_EQ(out[0], 0xFF);
  EXPECT_EQ(out[1], 0x05);
  EXPECT_EQ(record::length(out.data()), 2052u);
  EXPECT_EQ(r.record[1], 0x01);  // unchanged
  EXPECT_EQ(r.record[4], 'e');

  // The independent reader deciphers it back.
  std::vector<unsigned char> file(4 + out.size());
  std::memcpy(file.data(), "QL20", 4);
  std::memcpy(file.data() + 4, out.data(), out.size());
  const qlog::LogFile parsed = qlog::parse(file);
  ASSERT_EQ(parsed.records.size(), 1u);
  EXPECT_TRUE(parsed.records[0].readable);
  EXPECT_EQ(parsed.records[0].text, std::string(2043, 'e'));

  ASSERT_TRUE(encipherRecord(out.data(), file));  // already enciphered: nothing to do
  // The vector still held the bytes of the test file, so being empty now shows that the call
  // cleared it. Success with an empty output tells the caller to use the record as it is.
  EXPECT_TRUE(file.empty());
  EXPECT_FALSE(encipherRecord(nullptr, out));
}

TEST(LogRecord, ThreadFieldIsTheCallingThreadsSystemId) {
  std::string other, otherId;
  // The record and the expected number are both made on the second thread, and the join makes them
  // readable here. Comparing the two threads afterwards rules out a number remembered once for the
  // whole process.
  std::thread([&] {
    other = format(1, "", 0, "", "", "m").fields()[2];
    otherId = std::to_string(test::systemThreadId());
  }).join();
  const std::string main = format(1, "", 0, "", "", "m").fields()[2];
  EXPECT_EQ(main, std::to_string(test::systemThreadId()));
  EXPECT_EQ(other, otherId);
  EXPECT_NE(other, main);
}

}  // namespace
}  // namespace vindral
