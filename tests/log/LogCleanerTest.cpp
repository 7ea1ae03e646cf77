#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ArchiveReader.h"
#include "LogTestSupport.h"
#include "QlogReader.h"
#include "log/LogCleaner.h"
#include "log/LogCompress.h"
#include "log/LogFileAppenders.h"
#include "log/LogHeader.h"
#include "log/LogRecord.h"
#include "log/LogStorage.h"
#include "platform/ChildProcess.h"
#include "platform/shared_file.h"
#include "platform/text.h"

namespace vindral {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using test::LogFolder;

int64_t now() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

TEST(CompressLog, LeavesAnOpenOrAlreadyArchivedOrForeignFileAlone) {
  LogFolder folder;
  const fs::path open = folder.dir.write("log/scan/a.qlog", "QL20open");
  {
    const auto writer = platform::SharedFile::open(open.u16string(), platform::FileSharing::Shared,
                                                   platform::FileCreation::OpenOrCreate);
    ASSERT_TRUE(writer);
    EXPECT_EQ(compressLog(*folder.place, open.u16string()), u"");
    EXPECT_EQ(test::readText(open), "QL20open");
  }
  const fs::path archived = folder.dir.write("log/scan/b.qlog", "QL20b");
  folder.dir.write("log/scan/b.qlogz", "old");
  EXPECT_EQ(compressLog(*folder.place, archived.u16string()), u"");
  EXPECT_TRUE(fs::exists(archived));
  const fs::path foreign = folder.dir.write("log/scan/c.qlog.bak", "x");
  EXPECT_EQ(compressLog(*folder.place, foreign.u16string()), u"");
}

TEST(CompressLog, AFailedCompressionKeepsTheLogUnderItsName) {
  LogFolder folder;
  const fs::path log = folder.dir.write("log/scan/d.qlog", "QL20keep me");
  fs::create_directories(folder.log() / "scan" / "d.qlogz.tmpz");  // the archive cannot be created
  EXPECT_EQ(compressLog(*folder.place, log.u16string()), u"");
  EXPECT_EQ(test::readText(log), "QL20keep me");
  EXPECT_FALSE(fs::exists(log.string() + ".tmp"));
}

/// Lists `count` archives of `size` bytes in the folder, its index and logdata, rescanned just now.
void makeArchives(const LogFolder& folder, int count, int size = 1000) {
  std::string index;
  for (int i = 0; i < count; ++i) {
    const std::string name = test::numbered("2026123010", 1000 + static_cast<uint64_t>(i), "_p_1.qlogz");
    folder.dir.write("log/scan/" + name, std::string(static_cast<size_t>(size), 'z'));
    index += name + "\tscan\t" + std::to_string(size) + "\n";
  }
  folder.dir.write("log/logindex", index);
  QelLogData data;
  data.archives = count;
  data.countedBytes = int64_t{size} * count;
  data.lastRescan = now();
  ASSERT_TRUE(writeLogData(*folder.place, data, milliseconds(0)));
}

size_t lines(const std::string& text) {
  return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

/// Of the `count` archives of makeArchives the newest `kept` are left, listed and counted.
void expectNewestKept(const LogFolder& folder, int count, size_t kept, int size = 1000) {
  const auto files = folder.files();
  ASSERT_EQ(files.size(), kept);
  if (kept > 0) {
    const uint64_t firstKept = 1000 + static_cast<uint64_t>(count) - kept;
    EXPECT_EQ(files.front().filename().string(), test::numbered("2026123010", firstKept, "_p_1.qlogz"));
  }
  EXPECT_EQ(lines(test::readText(folder.log() / "logindex")), kept);
  QelLogData data;
  ASSERT_EQ(readLogData(*folder.place, data, milliseconds(0)), QelLogDataRead::Read);
  EXPECT_EQ(data.archives, static_cast<int64_t>(kept));
  EXPECT_EQ(data.countedBytes, static_cast<int64_t>(static_cast<size_t>(size) * kept));
}

TEST(QelLogCleaner, DeletesTheOldestArchivesInBatchesUntilBelowTheCount) {
  struct Case {
    const char* settings;
    int archives;
    size_t kept;
  } cases[] = {
      {"mindisksize=0\n", 250, 174},                    // batch 75: 76 go, 174 < 200
      {"mindisksize=0\nmaxhistorycount=0\n", 10, 0},    // every archive goes
      {"mindisksize=0\nmaxhistorycount=20\n", 10, 10},  // within the limit: nothing to do
  };
  for (const Case& c : cases) {
    LogFolder folder(c.settings);
    makeArchives(folder, c.archives);
    QelLogCleaner cleaner(*folder.place, nullptr);
    cleaner.run();
    SCOPED_TRACE(c.settings);
    expectNewestKept(folder, c.archives, c.kept);
  }
  // A count in logdata far beyond the archives there are: its batch is worked out without overflowing, and
  // every listed archive goes.
  LogFolder folder("mindisksize=0\n");
  makeArchives(folder, 10);
  QelLogData data;
  data.archives = INT64_MAX / 10;
  data.countedBytes = 10000;
  data.lastRescan = now();
  ASSERT_TRUE(writeLogData(*folder.place, data, milliseconds(0)));
  QelLogCleaner cleaner(*folder.place, nullptr);
  cleaner.run();
  EXPECT_TRUE(folder.files().empty());
  ASSERT_EQ(readLogData(*folder.place, data, milliseconds(0)), QelLogDataRead::Read);
  EXPECT_EQ(data.archives, INT64_MAX / 10 - 10);
}

TEST(QelLogCleaner, ALowDiskDeletesTheOldestArchivesInStepsUntilTheDiskHasRoom) {
  // 10 archives, within the count and size limits: only the disk calls for deleting. The count step takes
  // batch 3 plus one; the size step then deletes while the disk stays low, looking at it again each time more
  // than 30 % of the bytes left (two archives: 1800 of 6000 bytes, or 18 of 60) have gone. Disk queries: the
  // run's, the clean's, then one per step.
  struct Case {
    int lowQueries;  ///< the first queries that find the disk low
    int size;        ///< of each archive
    size_t kept;
  } cases[] = {{2, 1000, 4}, {3, 1000, 2}, {1000, 1000, 0}, {3, 10, 2}};
  for (const Case& c : cases) {
    LogFolder folder("mindisksize=500\n");
    int queries = 0;
    folder.standIn([&](std::u16string_view) {
      ++queries;
      return queries <= c.lowQueries ? test::diskOf(1000, 10) : test::diskOf(1000, 900);
    });
    makeArchives(folder, 10, c.size);
    QelLogCleaner cleaner(*folder.place, nullptr);
    cleaner.run();
    SCOPED_TRACE(testing::Message() << c.lowQueries << " low queries, archives of " << c.size);
    expectNewestKept(folder, 10, c.kept, c.size);
  }
}

TEST(QelLogCleaner, AProcessHoldingMoreThan1GiBStartsNoClean) {
  constexpr uint64_t kMiB = 1048576;
  const std::pair<std::optional<uint64_t>, size_t> cases[] = {
      {1025 * kMiB, 5},      // refused: the archives stay
      {1025 * kMiB - 1, 0},  // 1024 MiB in whole MiB: not above the limit
      {std::nullopt, 0},     // the system does not say: not refused
  };
  for (const auto& [resident, kept] : cases) {
    LogFolder folder("mindisksize=0\nmaxhistorycount=0\n");
    folder.standIn(platform::diskSpace, [resident = resident] { return resident; });
    makeArchives(folder, 5);
    QelLogCleaner cleaner(*folder.place, nullptr);
    cleaner.start();
    cleaner.wait();
    EXPECT_EQ(folder.files().size(), kept) << (resident ? *resident : 0);
  }
}

TEST(QelLogCleaner, AnInvalidLogDataRecordDeletesNothingByItsCounters) {
  LogFolder folder("mindisksize=0\n");
  makeArchives(folder, 10);
  // Counters far beyond the limits under a wrong magic number: they must count for nothing.
  QelLogData bogus;
  bogus.magic = QelLogData::kMagic + 1;
  bogus.archives = 100000;
  bogus.countedBytes = int64_t{1} << 40;
  bogus.lastRescan = now();
  unsigned char bytes[QelLogData::kSize];
  bogus.encode(bytes);
  folder.dir.write("log/logdata", std::string(reinterpret_cast<const char*>(bytes), sizeof bytes));
  QelLogData read;
  read.archives = 7;
  EXPECT_EQ(readLogData(*folder.place, read, milliseconds(0)), QelLogDataRead::Invalid);
  EXPECT_EQ(read.archives, 0);
  QelLogCleaner cleaner(*folder.place, nullptr);
  cleaner.run();
  EXPECT_EQ(folder.files().size(), 10u);
}

TEST(QelLogCleaner, CompressesThePendingLogsButTheOneBeingWritten) {
  LogFolder folder;
  QelLogData data;
  data.lastRescan = now();
  data.pending = 3;
  ASSERT_TRUE(writeLogData(*folder.place, data, milliseconds(0)));
  std::string index;
  for (const char* name : {"202612301001_p_1.qlog", "202612301002_p_1.qlog", "202612301003_p_1.qlog"}) {
    folder.dir.write(std::string("log/scan/") + name, std::string("QL20") + name);
    index += std::string(name) + "\tscan\t2048000\n";
  }
  folder.dir.write("log/qlogindex", index);
  QelLogHeaderBlock header(nullptr, 0);
  // As the log names the file it writes: its folder, then slashes.
  header.setPath(folder.inputs.logFolder + u"/scan/202612301002_p_1.qlog");

  QelLogCleaner cleaner(*folder.place, &header);
  cleaner.start();
  cleaner.wait();
  const auto files = folder.files();
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files[0].filename(), "202612301001_p_1.qlogz");
  EXPECT_EQ(files[1].filename(), "202612301002_p_1.qlog");
  EXPECT_EQ(files[2].filename(), "202612301003_p_1.qlogz");
  EXPECT_EQ(test::readText(folder.log() / "qlogindex"), "202612301002_p_1.qlog\tscan\t2048000\n");
  EXPECT_EQ(lines(test::readText(folder.log() / "logindex")), 2u);
  ASSERT_EQ(readLogData(*folder.place, data, milliseconds(0)), QelLogDataRead::Read);
  EXPECT_EQ(data.pending, 1);
  EXPECT_EQ(data.archives, 2);
}

TEST(QelLogCleaner, TheDailyRescanRestoresCutCompressionsRebuildsTheIndexesAndReportsWhatItFound) {
  const auto telemetry = test::standInTelemetry();
  ASSERT_NE(telemetry, nullptr);
  LogFolder folder;  // last rescan never: due
  folder.standIn([](std::u16string_view) { return test::diskOf(1000, 600); });
  folder.dir.write("log/scan/202612301001_p_1.qlog.tmp", "QL20cut off while compressing");
  folder.dir.write("log/scan/202612301001_p_1.qlogz.tmpz", "half an archive");
  folder.dir.write("log/scan/202612301000_p_1.qlogz", "an archive");
  folder.dir.write("log/other/notes.txt", "unknown");
  fs::create_directories(folder.log() / "empty");
  folder.dir.write("log/qlogindex", "stale\tline\t1\n");

  QelLogCleaner cleaner(*folder.place, nullptr);
  cleaner.run();
  EXPECT_EQ(test::readText(folder.log() / "scan" / "202612301001_p_1.qlog"), "QL20cut off while compressing");
  EXPECT_FALSE(fs::exists(folder.log() / "scan" / "202612301001_p_1.qlogz.tmpz"));
  EXPECT_FALSE(fs::exists(folder.log() / "empty"));
  EXPECT_TRUE(fs::exists(folder.log() / "other" / "notes.txt"));
  EXPECT_EQ(test::readText(folder.log() / "qlogindex"), "202612301001_p_1.qlog\tscan\t29\n");
  EXPECT_EQ(test::readText(folder.log() / "logindex"), "202612301000_p_1.qlogz\tscan\t10\n");
  QelLogData data;
  ASSERT_EQ(readLogData(*folder.place, data, milliseconds(0)), QelLogDataRead::Read);
  EXPECT_EQ(data.pending, 1);
  EXPECT_EQ(data.archives, 1);
  EXPECT_EQ(data.countedBytes, 39);
  EXPECT_GE(data.lastRescan, now() - 5);

  // One index event: both leftovers count as temporary files, 39 bytes make 0 KiB. The seconds it took depend
  // on when the clock ticked.
  std::string event = telemetry();
  const size_t sp = event.find(" sp=");
  ASSERT_NE(sp, std::string::npos) << event;
  EXPECT_TRUE(event.compare(sp, 6, " sp=0 ") == 0 || event.compare(sp, 6, " sp=1 ") == 0) << event;
  event.erase(sp, 5);
  EXPECT_EQ(event,
            "public_qellog_index 10 0 0 1000: diskfree=600 disksize=1000 newcount=2 newsize=0 tmp=2 total=1 "
            "unknown=1 unzip=1 pb=1000\n");
}

TEST(QelLogCleaner, TheRescanIsDueADayAfterTheLastOneOrWhenThatTimeIsBeyondNow) {
  const struct {
    const char* what;
    int64_t lastRescan;
    bool due;
  } cases[] = {
      {"just now", now(), false},
      {"almost a day ago", now() - 86400 + 60, false},
      {"over a day ago", now() - 86401, true},
      {"in the future", now() + 3600, true},
      {"the earliest time logdata can hold", INT64_MIN, true},
      {"the latest", INT64_MAX, true},
  };
  for (const auto& c : cases) {
    LogFolder folder;
    // An archive that no index lists: only a rescan finds it.
    folder.dir.write("log/scan/202612301000_p_1.qlogz", "an archive");
    QelLogData data;
    data.lastRescan = c.lastRescan;
    ASSERT_TRUE(writeLogData(*folder.place, data, milliseconds(0)));
    QelLogCleaner cleaner(*folder.place, nullptr);
    cleaner.run();
    EXPECT_EQ(test::readText(folder.log() / "logindex"), c.due ? "202612301000_p_1.qlogz\tscan\t10\n" : "")
        << c.what;
  }
}

TEST(QelLogCleaner, OnlyOneCleanerWorksAtATimeWhateverTheEnvironmentSays) {
  LogFolder folder;
  makeArchives(folder, 5);
  folder.dir.write("log/config", "mindisksize=0\nmaxhistorycount=0\n");
  {
    const auto held = folder.holdCleaner();
    ASSERT_TRUE(held);
    QelLogCleaner cleaner(*folder.place, nullptr);
    cleaner.start();  // refused: another cleaner holds the lock
    cleaner.wait();
    EXPECT_EQ(folder.files().size(), 5u);
    // A process started with another runtime folder in its environment still finds the same lock.
    test::TempDir runtime;
    const char* const had = std::getenv("XDG_RUNTIME_DIR");
    const std::optional<std::string> saved = had ? std::optional<std::string>(had) : std::nullopt;
    test::setVariable("XDG_RUNTIME_DIR", runtime.path().string());
    EXPECT_FALSE(platform::NamedLock::tryAcquire(folder.place->cleanerLock()));
    test::setVariable("XDG_RUNTIME_DIR", std::nullopt);
    EXPECT_FALSE(platform::NamedLock::tryAcquire(folder.place->cleanerLock()));
    test::setVariable("XDG_RUNTIME_DIR", saved);
  }
  QelLogCleaner cleaner(*folder.place, nullptr);
  cleaner.start();
  cleaner.wait();
  EXPECT_EQ(folder.files().size(), 0u);
}

/// A place over the log folder that a child process is given as "cleaner lock, newline, folder"; what
/// follows a second newline is the role's own.
struct ChildPlace {
  explicit ChildPlace(const std::string& argument) {
    const size_t lockEnd = argument.find('\n');
    const size_t folderEnd = argument.find('\n', lockEnd + 1);
    QelLogPlace::Inputs inputs{platform::utf8ToUtf16(argument.substr(lockEnd + 1, folderEnd - lockEnd - 1)),
                               u"scan", u"proc", u"4312"};
    inputs.cleanerLock = argument.substr(0, lockEnd);
    place = std::make_unique<QelLogPlace>(inputs);
    rest = argument.substr(folderEnd + 1);
  }
  std::unique_ptr<QelLogPlace> place;
  std::string rest;
};

std::string childArgument(const LogFolder& folder, const std::string& rest) {
  return folder.inputs.cleanerLock + "\n" + platform::utf16ToUtf8(folder.inputs.logFolder) + "\n" + rest;
}

/// The entry of a log archive, read with the build's archive password; empty when it cannot be read.
std::string archiveEntry(const fs::path& archive, const std::string& entry) {
  return test::readArchiveEntry(archive, entry, VINDRAL_TEST_ARCHIVE_PASSWORD).value_or("");
}

/// In a child process: compresses the log that the argument names.
int compressOne(const std::string& argument) {
  const ChildPlace child(argument);
  compressLog(*child.place, platform::utf8ToUtf16(child.rest));
  return 0;
}
const test::ChildRoleRegistration kCompressor("log-compressor", compressOne);

TEST(QelLogCleaner, ACrashInMidCompressionLosesNoLog) {
  LogFolder folder;
  std::string content = "QL20";
  for (int i = 0; content.size() < size_t{40} * 1024 * 1024; ++i)
    content += test::numbered("record ", static_cast<uint64_t>(i), " of a long log\n");
  const fs::path log = folder.dir.write("log/scan/202612301005_p_1.qlog", content);
  const fs::path archive = folder.log() / "scan" / "202612301005_p_1.qlogz";
  test::ChildProcess child = test::ChildProcess::start(
      "log-compressor",
      childArgument(folder, platform::utf16ToUtf8(folder.inputs.logFolder) + "/scan/202612301005_p_1.qlog"));
  ASSERT_TRUE(child);
  // Killed as soon as the archive is being written (or, on a fast machine, once it is done).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!fs::exists(archive.string() + ".tmpz") && !fs::exists(archive) &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
  child.kill();

  QelLogCleaner cleaner(*folder.place, nullptr);  // the rescan is due: never done in this folder
  cleaner.run();
  EXPECT_FALSE(fs::exists(archive.string() + ".tmpz"));
  EXPECT_FALSE(fs::exists(log.string() + ".tmp"));
  if (fs::exists(archive))
    EXPECT_EQ(archiveEntry(archive, "202612301005_p_1"), content);
  else
    EXPECT_EQ(test::readText(log), content);
}

constexpr int kRecords = 300;

/// In a child process: writes kRecords records, numbered after the process, into small files of the folder.
int rotateAndClean(const std::string& argument) {
  const ChildPlace child(argument);
  const int p = std::stoi(child.rest);
  // Small files: every process moves on to a further file, and starts its cleaner, many times.
  QelLogFileMappingAppender appender(*child.place, nullptr, u"", 4096, false);
  if (!appender.open()) return 1;
  for (int i = 0; i < kRecords; ++i) {
    std::vector<unsigned char> block(2048);
    QelRecordWriter writer{block.data(), 0, block.size()};
    formatRecord(writer, 1, "", 0, "fn", "mod", "p%d r%d %s", p, i, std::string(60, 'x').c_str());
    appender.append(block.data());
  }
  // The process lives on, as a host does, until some cleaner has archived a log (at most 20 s): a cleaner
  // stops when its process's log closes, and a loaded machine may not have let any of them get that far.
  const fs::path scan = fs::path(child.place->logFolder()) / "scan";
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  const auto archived = [&] {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(scan, error))
      if (entry.path().extension() == ".qlogz") return true;
    return false;
  };
  while (!archived() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return 0;
}
const test::ChildRoleRegistration kRotator("log-rotator", rotateAndClean);

TEST(QelLogCleaner, SeveralProcessesRotatingAndCleaningInOneFolderLoseNoLog) {
  LogFolder folder;
  constexpr int kProcesses = 4;
  std::vector<test::ChildProcess> children;
  for (int p = 0; p < kProcesses; ++p) {
    children.push_back(test::ChildProcess::start("log-rotator", childArgument(folder, std::to_string(p))));
    ASSERT_TRUE(children.back());
  }
  for (test::ChildProcess& child : children) ASSERT_EQ(child.wait(), 0);

  // Every record is in a log or an archive.
  std::set<std::string> seen;
  size_t archives = 0;
  for (const fs::path& file : folder.files()) {
    std::string bytes;
    if (file.extension() == ".qlog") {
      bytes = test::readText(file);
    } else if (file.extension() == ".qlogz") {
      bytes = archiveEntry(file, file.stem().string());
      ++archives;
    } else {
      ADD_FAILURE() << "left behind: " << file;
      continue;
    }
    const qlog::LogFile log = qlog::parse(std::vector<unsigned char>(bytes.begin(), bytes.end()));
    EXPECT_TRUE(log.valid) << file;
    for (const auto& record : log.records) {
      const std::string message = qlog::fields(record.text).back();
      seen.insert(message.substr(0, message.find(' ', message.find(' ') + 1)));  // "p<k> r<i>"
    }
  }
  EXPECT_GT(archives, 0u);
  size_t missing = 0;
  for (int p = 0; p < kProcesses; ++p)
    for (int i = 0; i < kRecords; ++i) {
      char key[32];
      std::snprintf(key, sizeof key, "p%d r%d", p, i);
      missing += seen.count(key) == 0;
    }
  EXPECT_EQ(missing, 0u);
}

}  // namespace
}  // namespace vindral
