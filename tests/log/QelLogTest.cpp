#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "LogTestSupport.h"
#include "QlogReader.h"
#include "log/LogAsyncAppender.h"
#include "log/LogFileAppenders.h"
#include "log/LogPlace.h"
#include "log/LogReports.h"
#include "log/QelLog.h"
#include "support/TestSupport.h"

namespace vindral {
namespace {

using test::LogFolder;

namespace fs = std::filesystem;

TEST(QelLog, TheThresholdIsTheOverrideOrElseTheLevelSetting) {
  LogFolder folder("level=5\n");
  EXPECT_EQ(QelLog(*folder.place).effectiveLevel(), 5);
  const std::pair<int, int> cases[] = {{0, 0}, {3, 3}, {5, 5}, {6, 5}, {-1, 5}, {9, 5}};
  for (const auto& [override, expected] : cases)
    EXPECT_EQ(QelLog(*folder.place, {override, u"", QelLog::kDefaultFlags}).effectiveLevel(), expected);
  LogFolder unset("");
  EXPECT_EQ(QelLog(*unset.place).effectiveLevel(), 3);
}

/// The chain's appenders from the head on, by kind; the asynchronous appender's inner chain follows it.
std::vector<std::string> chainOf(const QelLogAppender* appender) {
  std::vector<std::string> kinds;
  for (; appender; appender = appender->next()) {
    if (const auto* async = dynamic_cast<const QelLogAsyncAppender*>(appender)) {
      kinds.emplace_back("async");
      for (const std::string& inner : chainOf(async->innerChain())) kinds.push_back(inner);
    } else if (dynamic_cast<const QelLogSystemAppender*>(appender)) {
      kinds.emplace_back("system");
    } else if (dynamic_cast<const QelLogFileMappingAppender*>(appender)) {
      kinds.emplace_back("mapping");
    } else if (dynamic_cast<const QelLogFileAppender*>(appender)) {
      kinds.emplace_back("stream");
    } else if (dynamic_cast<const QelLogMemoryAppender*>(appender)) {
      kinds.emplace_back("memory");
    } else {
      kinds.emplace_back("?");
    }
  }
  return kinds;
}

TEST(QelLog, TheChainIsBuiltInItsFixedOrderAtTheFirstRecordAndTheSettingPutsTheSystemAppenderFirst) {
  struct Case {
    const char* settings;
    int flags;
    std::vector<std::string> chain;
  } cases[] = {
      {"mindisksize=0\nsystemmode=1\n", QelLog::kDefaultFlags, {"async", "system", "mapping"}},
      {"mindisksize=0\n", QelLog::kDefaultFlags, {"async", "mapping"}},
      {"mindisksize=0\nsystemmode=1\n",
       QelAppender_Memory | QelAppender_Stream | QelAppender_FileMapping,
       {"system", "mapping", "stream", "memory"}},
      {"mindisksize=0\nsystemmode=2\n", QelAppender_Async | QelAppender_Stream, {"async", "stream"}},
      {"mindisksize=0\n", QelAppender_System, {"system"}},
      {"mindisksize=0\n", 0, {"memory"}},
  };
  for (const Case& c : cases) {
    LogFolder folder(c.settings);
    QelLog log(*folder.place, {QelLog::kNoOverride, u"", c.flags});
    EXPECT_EQ(log.header(), nullptr);  // nothing before the first record
    EXPECT_EQ(log.appenders(), nullptr);
    log.log(1, "", 0, "fn", "mod", "first %d", 1);
    ASSERT_TRUE(log.flush(std::chrono::seconds(10)));
    EXPECT_EQ(chainOf(log.appenders()), c.chain) << c.settings << " flags " << c.flags;
    EXPECT_EQ(log.synchronous(), (c.flags & QelAppender_Async) == 0);
  }
}

TEST(QelLog, TheFixedFlagsWriteTheFirstRecordToAMappedFileThatTheHeaderNames) {
  LogFolder folder;
  QelLog log(*folder.place);
  log.log(1, "", 0, "fn", "mod", "first %d", 1);
  ASSERT_NE(log.header(), nullptr);
  ASSERT_TRUE(log.flush(std::chrono::seconds(10)));
  const auto logs = folder.files();
  ASSERT_EQ(logs.size(), 1u);
  const qlog::LogFile file = qlog::readFile(logs[0]);
  ASSERT_EQ(file.records.size(), 1u);
  EXPECT_EQ(qlog::fields(file.records[0].text).back(), "first 1");
  EXPECT_EQ(std::filesystem::path(log.header()->path()), logs[0]);
}

TEST(QelLog, ASynchronousChainThatCannotOpenAFileFallsBackToMemoryWithTheRecord) {
  LogFolder folder("mindisksize=2147483647\n");  // no log may be created
  QelLog log(*folder.place, {QelLog::kNoOverride, u"", QelAppender_FileMapping});
  log.log(1, "", 0, "fn", "mod", "kept in memory");
  EXPECT_TRUE(log.synchronous());
  auto* memory = dynamic_cast<QelLogMemoryAppender*>(log.appenders());
  ASSERT_NE(memory, nullptr);
  const std::vector<unsigned char> ring(memory->ring(), memory->ring() + memory->writeOffset());
  const qlog::LogFile parsed = qlog::parse(ring);
  ASSERT_EQ(parsed.records.size(), 1u);
  EXPECT_EQ(qlog::fields(parsed.records[0].text).back(), "kept in memory");
  EXPECT_TRUE(folder.files().empty());
  EXPECT_EQ(test::read64(log.header()->bytes() + 28), reinterpret_cast<uintptr_t>(memory->ring()));
}

TEST(QelLog, AnExhaustedPoolReportsEachLostRecordWithTheBlockCount) {
  const auto take = test::standInTelemetry();
  ASSERT_NE(take, nullptr);

  LogFolder folder;
  QelLog log(*folder.place, {QelLog::kNoOverride, u"named", QelLog::kDefaultFlags});
  std::vector<unsigned char*> held;
  while (unsigned char* block = log.buffer().getBlock()) held.push_back(block);
  EXPECT_EQ(held.size(), 1100u);
  log.log(1, "", 0, "fn", "mod", "lost");
  log.log(1, "", 0, "fn", "mod", "lost too");
  EXPECT_EQ(std::string(take()),
            "public_qellog_error 4 0 0 1000: code=1100 err=5 name=named pb=1000\n"
            "public_qellog_error 4 0 0 1000: code=1100 err=5 name=named pb=1000\n");
  EXPECT_EQ(log.header(), nullptr);  // a lost record never reached the chain
  for (unsigned char* block : held) log.buffer().releaseBlock(block, true);
}

}  // namespace
}  // namespace vindral
