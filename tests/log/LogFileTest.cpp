#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "LogTestSupport.h"
#include "QlogReader.h"
#include "log/LogBuffer.h"
#include "log/LogFileAppenders.h"
#include "log/LogHeader.h"
#include "log/LogPlace.h"
#include "log/LogRecord.h"
#include "platform/ChildProcess.h"
#include "platform/process.h"
#include "platform/shared_file.h"
#include "platform/text.h"
#include "support/TestSupport.h"
#include "support/TestSystem.h"

namespace vindral {
namespace {

using test::LogFolder;

namespace fs = std::filesystem;
using test::read64;

/// A record with a message of `length` bytes in a fresh block.
struct Record {
  explicit Record(const std::string& message) : block(2048) {
    QelRecordWriter writer{block.data(), 0, block.size()};
    formatRecord(writer, 1, "", 0, "fn", "mod", "%s", message.c_str());
  }
  unsigned char* data() { return block.data(); }
  size_t length() const { return record::length(block.data()); }
  std::vector<unsigned char> block;
};

std::string messageOf(const qlog::Record& record) {
  return qlog::fields(record.text).back();
}

TEST(QelLogFileMappingAppender, FirstRecordCreatesAListedMappedFileThatTheHeaderPointsAt) {
  LogFolder folder;
  QelLogBuffer pool;
  QelLogHeaderBlock header(pool.regionAddress(), pool.regionSize());
  QelLogFileMappingAppender appender(*folder.place, &header, u"", 0, false);
  ASSERT_TRUE(appender.open());
  Record record("first failure");
  ASSERT_EQ(appender.append(record.data()), QelAppend_Stored);

  const auto logs = folder.files();
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_EQ(fs::file_size(logs[0]), 2048000u);
  EXPECT_EQ(logs[0].extension(), ".qlog");
  const qlog::LogFile file = qlog::readFile(logs[0]);
  ASSERT_TRUE(file.valid);
  ASSERT_EQ(file.records.size(), 1u);
  EXPECT_EQ(file.records[0].flags, 0x03u);
  EXPECT_EQ(messageOf(file.records[0]), "first failure");
  EXPECT_FALSE(file.closed);

  EXPECT_EQ(test::readText(folder.dir.path() / "log" / "qlogindex"),
            logs[0].filename().string() + "\tscan\t2048000\n");
  EXPECT_NE(read64(header.bytes() + 28), 0u);
  EXPECT_EQ(read64(header.bytes() + 36), 2048000u);
  EXPECT_EQ(fs::path(header.path()), logs[0]);  // the log joins with slashes

  appender.close();
  EXPECT_EQ(read64(header.bytes() + 28), 0u);
  const qlog::LogFile closed = qlog::readFile(logs[0]);
  EXPECT_TRUE(closed.closed);
  EXPECT_EQ(fs::file_size(logs[0]), closed.endOffset);
  EXPECT_EQ(closed.endOffset, 4 + record.length() + 4);
  EXPECT_EQ(appender.append(record.data()), QelAppend_Failed);  // closed for good
}

TEST(QelLogFileAppenders, BothEncipherRecordsWhenAsked) {
  using Make = std::unique_ptr<QelLogAppender> (*)(QelLogPlace&);
  const Make makers[] = {
      [](QelLogPlace& place) -> std::unique_ptr<QelLogAppender> {
        return std::make_unique<QelLogFileMappingAppender>(place, nullptr, u"", 0, true);
      },
      [](QelLogPlace& place) -> std::unique_ptr<QelLogAppender> {
        return std::make_unique<QelLogFileAppender>(place, nullptr, u"", 0, true);
      },
  };
  for (const Make make : makers) {
    LogFolder folder;
    const auto appender = make(*folder.place);
    ASSERT_TRUE(appender->open());
    Record first("secret text");
    Record second(std::string(1900, 's'));  // long: its enciphered copy is longer than the record
    ASSERT_EQ(appender->append(first.data()), QelAppend_Stored);
    ASSERT_EQ(appender->append(second.data()), QelAppend_Stored);
    appender->close();
    ASSERT_EQ(folder.files().size(), 1u);
    const qlog::LogFile file = qlog::readFile(folder.files()[0]);
    EXPECT_TRUE(file.closed);
    ASSERT_EQ(file.records.size(), 2u);
    for (const qlog::Record& record : file.records) {
      EXPECT_EQ(record.flags, 0x05u);
      EXPECT_TRUE(record.readable);
    }
    EXPECT_EQ(messageOf(file.records[0]), "secret text");
    EXPECT_EQ(messageOf(file.records[1]), std::string(1900, 's'));
    EXPECT_EQ(test::readText(folder.files()[0]).find("secret"), std::string::npos);
  }
}

TEST(QelLogFileMappingAppender, AFullFileIsMarkedCutAndTheNextOneNumbered) {
  LogFolder folder;
  const auto noClean = folder.holdCleaner();  // the full file stays as it is
  // A file of 1000 bytes holds "QL20", 992 bytes of records and room for the mark.
  QelLogFileMappingAppender appender(*folder.place, nullptr, u"", 1000, false);
  ASSERT_TRUE(appender.open());
  std::vector<Record> records;
  for (int i = 0; i < 5; ++i)
    records.emplace_back(test::numbered("m", static_cast<uint64_t>(i), std::string(150, 'x')));
  const size_t each = records[0].length();
  size_t stored = 0;
  while ((stored + 1) * each < 992) {
    ASSERT_EQ(appender.append(records[stored].data()), QelAppend_Stored);
    ++stored;
  }
  const std::u16string firstPath = appender.currentPath();
  ASSERT_EQ(appender.append(records[stored].data()), QelAppend_Stored);  // does not fit: the next file
  EXPECT_NE(appender.currentPath(), firstPath);
  EXPECT_NE(appender.currentPath().find(u"_4312_1.qlog"), std::u16string::npos);

  const qlog::LogFile full = qlog::readFile(fs::path(firstPath));
  EXPECT_TRUE(full.closed);
  EXPECT_EQ(full.records.size(), stored);
  EXPECT_EQ(fs::file_size(fs::path(firstPath)), 4 + stored * each + 4);
  const qlog::LogFile next = qlog::readFile(fs::path(appender.currentPath()));
  ASSERT_EQ(next.records.size(), 1u);
  EXPECT_EQ(messageOf(next.records[0]), test::numbered("m", stored, std::string(150, 'x')));
}

TEST(QelLogFileMappingAppender, WithThreeBytesLeftNoMarkIsWrittenAndTheFileIsStillCut) {
  LogFolder folder;
  Record record(std::string(100, 'r'));
  const size_t length = record.length();
  // "QL20", two records, then 3 bytes of room before the 4 kept for the mark.
  const auto size = static_cast<uint32_t>(4 + 2 * length + 3 + 4);
  QelLogFileMappingAppender appender(*folder.place, nullptr, u"", size, false);
  ASSERT_TRUE(appender.open());
  Record second(std::string(100, 'r'));
  appender.append(record.data());
  appender.append(second.data());
  EXPECT_EQ(appender.room(), 3u);
  const fs::path path(appender.currentPath());
  appender.close();
  EXPECT_EQ(fs::file_size(path), 4 + 2 * length + 4);
  const qlog::LogFile file = qlog::readFile(path);
  EXPECT_FALSE(file.closed);
  EXPECT_EQ(file.records.size(), 2u);
}

TEST(QelLogFileMappingAppender, RefusesWhenNoLogMayBeCreated) {
  LogFolder folder("mindisksize=2147483647\n");
  QelLogFileMappingAppender appender(*folder.place, nullptr, u"", 0, false);
  EXPECT_FALSE(appender.open());
  Record record("m");
  EXPECT_EQ(appender.append(record.data()), QelAppend_Failed);
  EXPECT_TRUE(folder.files().empty());
}

TEST(QelLogFileMappingAppender, TwoAppendersNeverShareAFile) {
  LogFolder folder;
  QelLogFileMappingAppender first(*folder.place, nullptr, u"", 0, false);
  QelLogFileMappingAppender second(*folder.place, nullptr, u"", 0, false);
  ASSERT_TRUE(first.open());
  ASSERT_TRUE(second.open());
  EXPECT_NE(first.currentPath(), second.currentPath());
  EXPECT_EQ(folder.files().size(), 2u);
}

/// In a child process: writes three records into a log of the folder named by `folder`, then waits to be
/// killed.
int writeThreeRecordsAndWait(const std::string& folder) {
  QelLogPlace::Inputs inputs{platform::utf8ToUtf16(folder), u"scan", u"proc", u"4312"};
  inputs.cleanerLock = "test_killed_writer";
  QelLogPlace place(inputs);
  QelLogFileMappingAppender appender(place, nullptr, u"", 0, false);
  if (!appender.open()) return 1;
  for (int i = 0; i < 3; ++i) {
    Record record(test::numbered("before the kill ", static_cast<uint64_t>(i)));
    if (appender.append(record.data()) != QelAppend_Stored) return 1;
  }
  test::signalReady();
  test::waitToBeEnded();
}
const test::ChildRoleRegistration kWriter("log-writer", writeThreeRecordsAndWait);

TEST(QelLogFileMappingAppender, AKilledWritersRecordsStayReadable) {
  LogFolder folder;
  test::ChildProcess child =
      test::ChildProcess::start("log-writer", platform::utf16ToUtf8(folder.inputs.logFolder));
  ASSERT_TRUE(child);
  ASSERT_TRUE(child.waitUntilReady());
  child.kill();

  const auto logs = folder.files();
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_EQ(fs::file_size(logs[0]), 2048000u);  // never closed: full size, no mark
  const qlog::LogFile file = qlog::readFile(logs[0]);
  EXPECT_FALSE(file.closed);
  ASSERT_EQ(file.records.size(), 3u);
  EXPECT_EQ(messageOf(file.records[2]), "before the kill 2");
}

TEST(QelLogFileAppender, FlushesEvery102400BytesAndRotatesAboveTheMaximum) {
  LogFolder folder;
  const auto noClean = folder.holdCleaner();  // the rotated file stays as it is
  QelLogFileAppender appender(*folder.place, nullptr, u"", 0, false);
  ASSERT_TRUE(appender.open());
  const fs::path first(appender.currentPath());
  Record probe(std::string(2000, 'f'));
  const size_t each = probe.length();
  size_t count = 0;
  while (4 + (count + 1) * each <= 102400) {
    Record record(std::string(2000, 'f'));
    appender.append(record.data());
    ++count;
  }
  EXPECT_EQ(fs::file_size(first), 0u);  // still buffered
  Record over(std::string(2000, 'f'));
  appender.append(over.data());
  ++count;
  EXPECT_EQ(fs::file_size(first), 4 + count * each);

  while (4 + count * each <= 2048000) {
    Record record(std::string(2000, 'f'));
    ASSERT_EQ(appender.append(record.data()), QelAppend_Stored);
    ++count;
  }
  const qlog::LogFile rotated = qlog::readFile(first);
  EXPECT_TRUE(rotated.closed);
  EXPECT_EQ(rotated.records.size(), count);
  EXPECT_EQ(fs::file_size(first), 4 + count * each + 4);
  Record next("next");
  appender.append(next.data());
  appender.close();
  ASSERT_EQ(folder.files().size(), 2u);
  const qlog::LogFile second = qlog::readFile(folder.files()[1]);
  EXPECT_TRUE(second.closed);
  ASSERT_EQ(second.records.size(), 1u);
  EXPECT_EQ(messageOf(second.records[0]), "next");
}

/// In a child process: publishes a header address under the first free name of the process `pid`, then
/// waits to be killed.
int publishAndWait(const std::string& pid) {
  QelLogHeaderBlock header(nullptr, 0);
  platform::NamedMemory published = publishHeaderAddress(header, static_cast<uint32_t>(std::stoul(pid)));
  if (!published) return 1;
  test::signalReady();
  test::waitToBeEnded();
}
const test::ChildRoleRegistration kPublisher("header-publisher", publishAndWait);

TEST(HeaderMapping, EachLogObjectPublishesUnderTheNextFreeNameAndAKilledOwnersNameIsFreeAgain) {
  QelLogHeaderBlock first(nullptr, 0);
  QelLogHeaderBlock second(nullptr, 0);
  const uint32_t pid = platform::currentProcessId();
  platform::NamedMemory a = publishHeaderAddress(first, pid);
  platform::NamedMemory b = publishHeaderAddress(second, pid);
  ASSERT_TRUE(a);
  ASSERT_TRUE(b);
  EXPECT_TRUE(platform::NamedMemory::isTaken(headerMappingName(pid, -1)));
  EXPECT_TRUE(platform::NamedMemory::isTaken(headerMappingName(pid, 0)));
  EXPECT_FALSE(platform::NamedMemory::isTaken(headerMappingName(pid, 1)));
  EXPECT_EQ(read64(a.data()), reinterpret_cast<uintptr_t>(first.bytes()));
  EXPECT_EQ(read64(b.data()), reinterpret_cast<uintptr_t>(second.bytes()));
  // What another reader of the name sees.
  const std::optional<std::string> seen = test::readNamedMemory(headerMappingName(pid, -1), 8);
  ASSERT_TRUE(seen);
  EXPECT_EQ(read64(reinterpret_cast<const unsigned char*>(seen->data())),
            reinterpret_cast<uintptr_t>(first.bytes()));
  a.close();
  b.close();
  EXPECT_FALSE(platform::NamedMemory::isTaken(headerMappingName(pid, -1)));

  // A process killed while it publishes leaves no name taken behind it.
  const uint32_t other = pid + 1000000;
  test::ChildProcess child = test::ChildProcess::start("header-publisher", std::to_string(other));
  ASSERT_TRUE(child);
  ASSERT_TRUE(child.waitUntilReady());
  EXPECT_TRUE(platform::NamedMemory::isTaken(headerMappingName(other, -1)));
  child.kill();
  EXPECT_FALSE(platform::NamedMemory::isTaken(headerMappingName(other, -1)));
  platform::NamedMemory takenOver = platform::NamedMemory::create(headerMappingName(other, -1), 8);
  EXPECT_TRUE(takenOver);
}

}  // namespace
}  // namespace vindral
