#include <atomic>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "AppenderTestSupport.h"
#include "LogTestSupport.h"
#include "QlogReader.h"
#include "log/LogAsyncAppender.h"
#include "log/LogBuffer.h"
#include "log/LogHeader.h"
#include "log/LogRecord.h"

namespace vindral {
namespace {

using test::Block;
using test::read64;
using test::RecordingAppender;

TEST(QelLogMemoryAppender, AllocatesItsRingAndPublishesItInTheHeader) {
  const std::pair<size_t, size_t> sizes[] = {
      {0, 2048000}, {20000000, 2048000}, {10240000, 10240000}, {100, 100}};
  for (const auto& [requested, room] : sizes) {
    QelLogHeaderBlock header(nullptr, 0);
    QelLogMemoryAppender memory(requested, &header);
    ASSERT_TRUE(memory.open());
    EXPECT_EQ(memory.ringSize(), room + 8);
    EXPECT_EQ(memory.room(), room);
    EXPECT_EQ(std::memcmp(memory.ring(), "QL20", 4), 0);
    EXPECT_EQ(read64(header.bytes() + 28), reinterpret_cast<uintptr_t>(memory.ring()));
    EXPECT_EQ(read64(header.bytes() + 36), room + 8);
  }
}

TEST(QelLogMemoryAppender, FillsExactlyThenWrapsWithAMarkOverTheOldestRecords) {
  QelLogMemoryAppender memory(100);
  ASSERT_TRUE(memory.open());
  Block a(60, 'a'), b(40, 'b'), c(30, 'c');
  EXPECT_EQ(memory.append(a.data()), QelAppend_Stored);
  EXPECT_EQ(memory.append(b.data()), QelAppend_Stored);
  EXPECT_EQ(memory.room(), 0u);  // exactly as long as the room
  EXPECT_EQ(a.bytes[1], 0x03);   // scrambled in place

  EXPECT_EQ(memory.append(c.data()), QelAppend_Stored);
  EXPECT_EQ(std::memcmp(memory.ring() + 104, "golq", 4), 0);
  EXPECT_EQ(memory.writeOffset(), 4u + 30);
  // The ring reads as the newest record, then what is left of the older ones.
  const std::vector<unsigned char> ring(memory.ring(), memory.ring() + 4 + 30);
  const qlog::LogFile parsed = qlog::parse(ring);
  ASSERT_EQ(parsed.records.size(), 1u);
  EXPECT_EQ(parsed.records[0].text, std::string(26, 'c'));
  // Older bytes stay: offset 34 is byte 26 of the first record's scrambled payload.
  EXPECT_EQ(memory.ring()[34], 'a' ^ static_cast<unsigned char>(scrambleConstant() >> 16));

  Block huge(200);
  EXPECT_EQ(memory.append(huge.data()), QelAppend_Stored);  // never fits: accepted, not copied
  memory.close();
  EXPECT_EQ(memory.append(c.data()), QelAppend_Disabled);
}

TEST(QelLogMemoryAppender, RefusesIncompleteRecords) {
  QelLogMemoryAppender memory(100);
  EXPECT_EQ(memory.append(Block(10).data()), QelAppend_BadRecord);  // no ring before open
  ASSERT_TRUE(memory.open());
  Block writing(10);
  writing.bytes[0] = 0;
  EXPECT_EQ(memory.append(writing.data()), QelAppend_BadRecord);
  EXPECT_EQ(memory.append(nullptr), QelAppend_BadRecord);
}

/// Runs out of memory while storing.
class ThrowingAppender final : public QelLogAppender {
  int store(unsigned char*) override { throw std::bad_alloc(); }
};

// The chain's owner keeps logging in memory when storing failed, and drops records, never throws, when
// memory ran out inside the chain (the logging thread of a synchronous log calls this without a handler).
TEST(QelLogAppender, AFailedChainGivesWayToAMemoryRingAndAChainOutOfMemoryToNone) {
  QelLogHeaderBlock header(nullptr, 0);
  std::unique_ptr<QelLogAppender> chain = std::make_unique<RecordingAppender>(QelAppend_Failed);
  Block record(20, 'r');
  QelLogAppender::appendOrFallBack(chain, record.data(), &header);
  const auto* memory = dynamic_cast<const QelLogMemoryAppender*>(chain.get());
  ASSERT_NE(memory, nullptr);
  EXPECT_EQ(memory->writeOffset(), 4u + 20);
  EXPECT_EQ(read64(header.bytes() + 28), reinterpret_cast<uintptr_t>(memory->ring()));

  chain = std::make_unique<ThrowingAppender>();
  QelLogAppender::appendOrFallBack(chain, Block(20).data(), &header);
  EXPECT_EQ(chain, nullptr);
  QelLogAppender::appendOrFallBack(chain, Block(20).data(), &header);  // nothing to append to
  EXPECT_EQ(chain, nullptr);
}

/// Formats a record with `message` into a pool block, as the log object does.
unsigned char* logInto(QelLogBuffer& pool, const std::string& message) {
  unsigned char* block = pool.getBlock();
  QelRecordWriter writer{block, 0, pool.blockSize()};
  return formatRecord(writer, 1, "", 0, "fn", "mod", "%s", message.c_str());
}

std::string messageOf(const std::string& text) {
  return qlog::fields(text).back();
}

TEST(QelLogAsyncAppender, StoresTheFirstRecordWithoutAFurtherOneAndAllOnClose) {
  auto pool = std::make_shared<QelLogBuffer>();
  auto* inner = new RecordingAppender;
  QelLogAsyncAppender async(pool, std::unique_ptr<QelLogAppender>(inner));
  ASSERT_TRUE(async.open());
  ASSERT_TRUE(async.hasWriter());
  EXPECT_EQ(async.append(logInto(*pool, "first")), QelAppend_Stored);
  ASSERT_TRUE(async.flush(std::chrono::seconds(10)));
  ASSERT_EQ(inner->texts().size(), 1u);
  EXPECT_EQ(messageOf(inner->texts()[0]), "first");

  for (size_t i = 0; i < 50; ++i) async.append(logInto(*pool, test::numbered("r", i)));
  async.close();
  const auto texts = inner->texts();
  ASSERT_EQ(texts.size(), 51u);
  for (size_t i = 0; i < 50; ++i) EXPECT_EQ(messageOf(texts[1 + i]), test::numbered("r", i));
  EXPECT_EQ(pool->totalBlocks(), 100u);  // every block went back
}

TEST(QelLogAsyncAppender, EveryRecordIsStoredWithoutAFurtherOneWhateverTheWriterIsDoing) {
  auto pool = std::make_shared<QelLogBuffer>();
  auto* inner = new RecordingAppender;
  QelLogAsyncAppender async(pool, std::unique_ptr<QelLogAppender>(inner));
  ASSERT_TRUE(async.open());
  // Each record comes alone, a while after the one before was stored, so that it meets the writer in every
  // part of its round: finishing a drain, napping, falling asleep, asleep. Nothing but the record itself may
  // make the writer store it: no flush, no further record.
  using std::chrono::microseconds;
  const microseconds pauses[] = {microseconds(0),    microseconds(20),   microseconds(200),
                                 microseconds(900),  microseconds(1000), microseconds(1100),
                                 microseconds(1500), microseconds(3000)};
  size_t sent = 0;
  for (int round = 0; round < 25; ++round)
    for (const microseconds pause : pauses) {
      std::this_thread::sleep_for(pause);
      async.append(logInto(*pool, test::numbered("r", sent)));
      ++sent;
      ASSERT_TRUE(inner->waitFor(sent, std::chrono::seconds(10)))
          << "record " << sent - 1 << " after a pause of " << pause.count() << " us was not stored";
    }
  const auto texts = inner->texts();
  for (size_t i = 0; i < sent; ++i) EXPECT_EQ(messageOf(texts[i]), test::numbered("r", i));
}

TEST(QelLogAsyncAppender, AnIncompleteRecordHoldsBackLaterOnesUntilItIsDone) {
  auto pool = std::make_shared<QelLogBuffer>();
  auto* inner = new RecordingAppender;
  QelLogAsyncAppender async(pool, std::unique_ptr<QelLogAppender>(inner));
  ASSERT_TRUE(async.open());
  async.append(logInto(*pool, "before"));
  unsigned char* pending = pool->getBlock();  // taken, still being written
  async.append(logInto(*pool, "after"));
  // A flush is not answered while a complete record waits behind the held one: at exit it would be lost.
  EXPECT_FALSE(async.flush(std::chrono::milliseconds(200)));
  for (int wait = 0; wait < 1000 && inner->texts().empty(); ++wait)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(inner->texts().size(), 1u);

  QelRecordWriter writer{pending, 0, pool->blockSize()};
  formatRecord(writer, 1, "", 0, "fn", "mod", "middle");
  // A record handed out after the held one was seen is stored by the same flush.
  unsigned char* later = logInto(*pool, "later");
  async.append(pending);
  async.append(later);
  ASSERT_TRUE(async.flush(std::chrono::seconds(10)));
  const auto texts = inner->texts();
  ASSERT_EQ(texts.size(), 4u);
  EXPECT_EQ(messageOf(texts[1]), "middle");
  EXPECT_EQ(messageOf(texts[2]), "after");
  EXPECT_EQ(messageOf(texts[3]), "later");
}

TEST(QelLogAsyncAppender, ManyThreadsRecordsArriveWholeAndInEachThreadsOrder) {
  auto pool = std::make_shared<QelLogBuffer>();
  auto* inner = new RecordingAppender;
  QelLogAsyncAppender async(pool, std::unique_ptr<QelLogAppender>(inner));
  ASSERT_TRUE(async.open());
  constexpr int kThreads = 8;
  constexpr int kRecords = 500;
  std::atomic<int> dropped{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRecords; ++i) {
        unsigned char* block = pool->getBlock();
        if (!block) {
          ++dropped;  // the pool is exhausted: the log object reports such a loss
          continue;
        }
        QelRecordWriter writer{block, 0, pool->blockSize()};
        formatRecord(writer, 1, "", 0, "fn", "mod", "%d %d %s", t, i, std::string(300, 'p').c_str());
        async.append(block);
      }
    });
  for (auto& thread : threads) thread.join();
  async.close();

  std::map<int, int> next;
  int stored = 0;
  for (const std::string& text : inner->texts()) {
    int t = -1, i = -1;
    char tail[400] = {};
    ASSERT_EQ(std::sscanf(messageOf(text).c_str(), "%d %d %399s", &t, &i, tail), 3) << text;
    EXPECT_EQ(std::string(tail), std::string(300, 'p'));
    EXPECT_GT(i, next.count(t) ? next[t] - 1 : -1) << "thread " << t;
    next[t] = i + 1;
    ++stored;
  }
  EXPECT_EQ(stored + dropped.load(), kThreads * kRecords);
}

/// Holds the writer inside its first record until it is let go, then fails the record.
class StuckAppender final : public QelLogAppender {
 public:
  void waitUntilEntered() {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_entered; });
  }
  void letGo() {
    const std::lock_guard lock(m_mutex);
    m_free = true;
    m_changed.notify_all();
  }

 private:
  int store(unsigned char*) override {
    std::unique_lock lock(m_mutex);
    m_entered = true;
    m_changed.notify_all();
    m_changed.wait(lock, [&] { return m_free; });
    return QelAppend_Failed;
  }
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_entered = false;
  bool m_free = false;
};

TEST(QelLogAsyncAppender, AWriterStillBusyWhenItsAppenderGoesKeepsTheHeaderBlockItWritesTo) {
  auto pool = std::make_shared<QelLogBuffer>();
  auto header = std::make_shared<QelLogHeaderBlock>(pool->regionAddress(), pool->regionSize());
  const std::weak_ptr<QelLogHeaderBlock> watched = header;
  auto* stuck = new StuckAppender;
  {
    QelLogAsyncAppender async(pool, std::unique_ptr<QelLogAppender>(stuck), std::move(header));
    ASSERT_TRUE(async.open());
    async.append(logInto(*pool, "stuck"));
    stuck->waitUntilEntered();
  }  // waits its while for the writer, then leaves it running
  EXPECT_FALSE(watched.expired());
  // The chain fails now: the writer falls back to a memory ring, which it enters in the header block.
  stuck->letGo();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!watched.expired() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(watched.expired());  // let go once the writer has finished
}

// At the end of a process whose writer the system has ended, records that were completed after the writer's
// last look are stored by the exiting thread itself: here the writer is asleep and nothing wakes it.
TEST(QelLogAsyncAppender, TheExitStoreStoresWhatIsCompleteWithoutTheWriter) {
  auto pool = std::make_shared<QelLogBuffer>();
  auto* inner = new RecordingAppender;
  QelLogAsyncAppender async(pool, std::unique_ptr<QelLogAppender>(inner));
  ASSERT_TRUE(async.open());
  async.append(logInto(*pool, "before"));
  unsigned char* pending = pool->getBlock();
  async.append(logInto(*pool, "after"));
  EXPECT_FALSE(async.flush(std::chrono::milliseconds(200)));  // the writer has seen both and sleeps
  ASSERT_EQ(inner->texts().size(), 1u);

  QelRecordWriter writer{pending, 0, pool->blockSize()};
  formatRecord(writer, 1, "", 0, "fn", "mod", "middle");  // complete, but its thread never posts it
  EXPECT_TRUE(async.storeHere(std::chrono::milliseconds(200)));
  const auto texts = inner->texts();
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(messageOf(texts[1]), "middle");
  EXPECT_EQ(messageOf(texts[2]), "after");
}

// A writer ended while it held its lock never gives it back: the exit store waits its while and gives up.
TEST(QelLogAsyncAppender, TheExitStoreWaitsForALockHeldForeverOnlyItsWhile) {
  auto pool = std::make_shared<QelLogBuffer>();
  auto* stuck = new StuckAppender;
  QelLogAsyncAppender async(pool, std::unique_ptr<QelLogAppender>(stuck));
  ASSERT_TRUE(async.open());
  async.append(logInto(*pool, "stuck"));
  stuck->waitUntilEntered();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(async.storeHere(std::chrono::milliseconds(100)));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  stuck->letGo();
}

TEST(QelLogAsyncAppender, AFailingInnerChainIsReplacedByAMemoryRing) {
  auto pool = std::make_shared<QelLogBuffer>();
  const auto shared = std::make_shared<QelLogHeaderBlock>(pool->regionAddress(), pool->regionSize());
  const QelLogHeaderBlock& header = *shared;
  QelLogAsyncAppender async(pool, std::make_unique<RecordingAppender>(QelAppend_Failed), shared);
  ASSERT_TRUE(async.open());
  async.append(logInto(*pool, "lands in memory"));
  ASSERT_TRUE(async.flush(std::chrono::seconds(10)));
  // NOLINTNEXTLINE(performance-no-int-to-ptr): the header publishes the ring as a 64-bit address
  const auto* ring = reinterpret_cast<const unsigned char*>(read64(header.bytes() + 28));
  ASSERT_NE(ring, nullptr);
  EXPECT_EQ(read64(header.bytes() + 36), 2048008u);
  const std::vector<unsigned char> bytes(ring, ring + 2048008);
  const qlog::LogFile parsed = qlog::parse(bytes);
  ASSERT_EQ(parsed.records.size(), 1u);
  EXPECT_EQ(messageOf(parsed.records[0].text), "lands in memory");
  async.close();
}

}  // namespace
}  // namespace vindral
