// The log archives read back by the ordinary unzip of the build machine, and cleaners in forked children.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "LogTestSupport.h"
#include "QlogReader.h"
#include "log/LogCleaner.h"
#include "log/LogCompress.h"
#include "log/LogFileAppenders.h"
#include "log/LogRecord.h"

namespace vindral {
namespace {

namespace fs = std::filesystem;
using test::LogFolder;

/// What the ordinary `unzip` prints for `entry` of `archive` under the build's archive password.
std::string unzipEntry(const fs::path& archive, const std::string& entry) {
  const std::string command = std::string(VINDRAL_TEST_UNZIP) + " -P '" + VINDRAL_TEST_ARCHIVE_PASSWORD +
                              "' -p '" + archive.string() + "' '" + entry + "' 2>/dev/null";
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
    ::pclose(pipe);
  }
  return out;
}

TEST(CompressLog, MakesAnArchiveThatAnOrdinaryReaderOpensWithThePassword) {
  LogFolder folder;
  const std::string content = "QL20" + std::string(100000, 'r');
  const fs::path log = folder.dir.write("log/scan/202612301000_proc_1.qlog", content);
  const std::u16string archive = compressLog(*folder.place, log.u16string());
  ASSERT_EQ(fs::path(archive), folder.log() / "scan" / "202612301000_proc_1.qlogz");
  EXPECT_FALSE(fs::exists(log));
  EXPECT_FALSE(fs::exists(log.string() + ".tmp"));
  EXPECT_FALSE(fs::exists(fs::path(archive).string() + ".tmpz"));
  EXPECT_EQ(unzipEntry(archive, "202612301000_proc_1"), content);
  EXPECT_EQ(buildArchivePassword(), VINDRAL_TEST_ARCHIVE_PASSWORD);
}

TEST(QelLogCleaner, ACrashInMidCompressionLosesNoLog) {
  LogFolder folder;
  std::string content = "QL20";
  for (int i = 0; content.size() < 40 * 1024 * 1024; ++i)
    content += test::numbered("record ", static_cast<uint64_t>(i), " of a long log\n");
  const fs::path log = folder.dir.write("log/scan/202612301005_p_1.qlog", content);
  const fs::path archive = folder.log() / "scan" / "202612301005_p_1.qlogz";
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    compressLog(*folder.place, log.u16string());
    ::_exit(0);
  }
  // Killed as soon as the archive is being written (or, on a fast machine, once it is done).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!fs::exists(archive.string() + ".tmpz") && !fs::exists(archive) &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);

  QelLogCleaner cleaner(*folder.place, nullptr);  // the rescan is due: never done in this folder
  cleaner.run();
  EXPECT_FALSE(fs::exists(archive.string() + ".tmpz"));
  EXPECT_FALSE(fs::exists(log.string() + ".tmp"));
  if (fs::exists(archive))
    EXPECT_EQ(unzipEntry(archive, "202612301005_p_1"), content);
  else
    EXPECT_EQ(test::readText(log), content);
}

TEST(QelLogCleaner, SeveralProcessesRotatingAndCleaningInOneFolderLoseNoLog) {
  LogFolder folder;
  constexpr int kProcesses = 4;
  constexpr int kRecords = 300;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      {
        // Small files: every process moves on to a further file, and starts its cleaner, many times.
        QelLogFileMappingAppender appender(*folder.place, nullptr, u"", 4096, false);
        appender.open();
        for (int i = 0; i < kRecords; ++i) {
          std::vector<unsigned char> block(2048);
          QelRecordWriter writer{block.data(), 0, block.size()};
          formatRecord(writer, 1, "", 0, "fn", "mod", "p%d r%d %s", p, i, std::string(60, 'x').c_str());
          appender.append(block.data());
        }
      }
      ::_exit(0);
    }
    children.push_back(child);
  }
  for (const pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }

  // Every record is in a log or an archive, read by the log reader and by the ordinary unzip.
  std::set<std::string> seen;
  size_t archives = 0;
  for (const fs::path& file : folder.files()) {
    std::string bytes;
    if (file.extension() == ".qlog") {
      bytes = test::readText(file);
    } else if (file.extension() == ".qlogz") {
      bytes = unzipEntry(file, file.stem().string());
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
