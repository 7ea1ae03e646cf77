/*
 * Checks where logs go and what is kept about them: the settings text, the folder, category and
 * file names, and the two shared files logdata (counters) and qlogindex (one line per log).
 * LogFolder supplies a temporary log folder with a QelLogPlace on it, and the storage functions
 * take that place as their first argument. Several tests hold one of the shared files exclusively
 * to show which calls retry until a timeout and which give up at once. Time bounds are therefore
 * part of what is asserted, along with the contents.
 */
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "LogTestSupport.h"
#include "log/LogPlace.h"
#include "log/LogStorage.h"
#include "platform/shared_file.h"
#include "support/TestSupport.h"

namespace vindral {
namespace {

using test::LogFolder;

using std::chrono::milliseconds;

TEST(QelLogSettings, ReadsUpToTheFirstLineWithoutEqualsAndAtMostTwentyLines) {
  // The line "junk" has no equals sign and ends the reading, so cleantime=10 is not seen and the
  // default of 180 stays.
  const QelLogSettings stopped = QelLogSettings::parse("level=5\nreport=0\njunk\ncleantime=10\n");
  EXPECT_EQ(stopped.level(), 5);
  EXPECT_EQ(stopped.report(), 0);
  EXPECT_EQ(stopped.cleanTime(), 180);

  std::string many;
  // These 24 lines use up the limit of twenty, so the level=4 after them is not reached and the
  // default level 3 stays.
  for (int i = 0; i < 24; ++i) many += test::numbered("k", static_cast<uint64_t>(i)) + "=1\n";
  many += "level=4\n";
  EXPECT_EQ(QelLogSettings::parse(many).level(), 3);
  EXPECT_EQ(QelLogSettings::parse("\nlevel=4").level(), 3);  // an empty line ends the file too

  // Keys must match exactly, so a capital letter or a space before the equals sign leaves the
  // default 3. Numbers are read leniently: leading blanks and a plus sign are accepted, reading
  // stops at the first other character ("4x" gives 4), and text without digits gives 0. A negative
  // level falls back to 3, a repeated key takes its last value, and a number too large saturates
  // at INT64_MAX.
  struct Case {
    const char* text;
    int64_t level;
  } cases[] = {
      {"level=4\r\n", 4}, {"Level=4", 3},          {"level =4", 3},
      {"level= 4x", 4},   {"level=abc", 0},        {"level=-2", 3},
      {"level=+7", 7},    {"level=1\nlevel=2", 2}, {"level=99999999999999999999", INT64_MAX},
  };
  for (const Case& c : cases) EXPECT_EQ(QelLogSettings::parse(c.text).level(), c.level) << c.text;

  // A negative size falls back to its default, here 100, but 0 is a real value and is kept. For
  // systemmode, 1 means on and 2 does not.
  const QelLogSettings sizes = QelLogSettings::parse("maxhistorysize=-1\nmindisksize=0\nsystemmode=2");
  EXPECT_EQ(sizes.maxHistorySize(), 100);
  EXPECT_EQ(sizes.minDiskSize(), 0);
  EXPECT_FALSE(sizes.systemMode());
  EXPECT_TRUE(QelLogSettings::parse("systemmode=1").systemMode());
  EXPECT_EQ(QelLogSettings().report(), 1000);
}

TEST(QelLogPlace, ClassifiesFilesByTheirExactExtension) {
  // The last extension decides, so a.qlog.tmp is temporary and a.qlog.bak unknown although both
  // contain .qlog. Letter case counts as well.
  const std::pair<const char16_t*, QelLogFileClass> cases[] = {
      {u"/l/c/a.qlog", QelLogFile_Pending},       {u"/l/c/a.qlogz", QelLogFile_Archive},
      {u"/l/c/a.qlog.tmp", QelLogFile_Temporary}, {u"/l/c/a.qlogz.tmpz", QelLogFile_Temporary},
      {u"/l/c/a.QLOG", QelLogFile_Unknown},       {u"/l/c/noextension", QelLogFile_Unknown},
      {u"/l/c/a.qlog.bak", QelLogFile_Unknown},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(logFileClass(path), expected);
}

TEST(QelLogPlace, FindsTheLogFolderProcessNameAndCategory) {
  // Either separator in the base becomes a slash (an absolute base of this system, so that Windows takes it).
  const test::TempDir home;
  const std::u16string expected = test::forwardSlashes(home.wide()) + u"/u/share/ostrel6/log";
  EXPECT_EQ(logFolderFor(home.wide() + u"/u\\share"), expected);
  EXPECT_EQ(logFolderFor(home.wide() + u"\\u/share"), expected);
  // An empty or relative base gives no folder at all, rather than one that depends on the working
  // directory.
  EXPECT_EQ(logFolderFor(u""), u"");
  EXPECT_EQ(logFolderFor(u"relative/share"), u"");

  // The name runs from the last slash to the last dot, so host.bin.exe gives host.bin and the dot
  // in the folder a.b does no harm. Without a slash there is no name.
  EXPECT_EQ(processNameFrom(u"/usr/bin/vdh"), u"vdh");
  EXPECT_EQ(processNameFrom(u"/opt/a.b/host.bin.exe"), u"host.bin");
  EXPECT_EQ(processNameFrom(u"nopath"), u"");

  // Builds the "is this module loaded" question for categoryOf. The predicate keeps the
  // initializer_list, whose strings end with the calling expression, so it must be used within
  // that same expression and not stored.
  const auto loaded = [](std::initializer_list<std::u16string_view> modules) {
    return [modules](std::u16string_view module) {
      for (auto m : modules)
        if (m == module) return true;
      return false;
    };
  };
  // The main process takes the first host pair whose module it has, in table order.
  EXPECT_EQ(host::categoryOf(u"vdh", loaded({host::kTable[5].module, host::kTable[2].module})),
            host::kTable[2].category);
  EXPECT_EQ(host::categoryOf(u"vdh", loaded({})), host::kMainCategory);
  // Another process goes under its own name when it has kLogModule loaded; with just a module from
  // the table it gets the fallback category.
  EXPECT_EQ(host::categoryOf(u"other", loaded({host::kLogModule})), u"other");
  EXPECT_EQ(host::categoryOf(u"other", loaded({host::kTable[0].module})), host::kFallbackCategory);

  for (size_t i = 0; i < std::size(host::kTable); ++i) {
    // The first four rows of the table may clean. Row 6 may schedule a clean without being a
    // cleaner itself, so the two questions are not interchangeable.
    EXPECT_EQ(host::isCleanerHost(host::kTable[i].category), i < 4) << i;
    EXPECT_EQ(host::mayScheduleClean(host::kTable[i].category), i < 4 || i == 6) << i;
  }
  EXPECT_FALSE(host::isCleanerHost(host::kMainCategory));
}

TEST(QelLogPlace, NamesNewLogsAfterTheFirstLogsTimeAndTheNextFreeNumber) {
  LogFolder folder;
  const auto first = folder.place->newLogPath(u"");
  ASSERT_TRUE(first);
  const std::filesystem::path path(*first);
  EXPECT_EQ(path.parent_path(), folder.log() / "scan");
  const std::string name = path.filename().string();
  // Twelve digits and an underscore make the 13 characters before proc_4312.qlog, so the whole
  // name has 27.
  ASSERT_EQ(name.size(), 13u + std::string("proc_4312.qlog").size()) << name;
  EXPECT_EQ(name.substr(12), "_proc_4312.qlog");
  EXPECT_EQ(name.find_first_not_of("0123456789"), 12u);

  // The folders must exist before the files below are made, because an ofstream creates no folders
  // and would fail silently.
  ASSERT_TRUE(folder.place->ensureLogFolders(*first));
  // Drops the five characters of ".qlog" to get the stem that the numbered names share.
  const std::string stem = (folder.log() / "scan" / name.substr(0, name.size() - 5)).string();
  std::ofstream(stem + ".qlog") << "x";
  // Compared as paths: the log joins with slashes, the test's own paths with the system's separator.
  EXPECT_EQ(std::filesystem::path(*folder.place->newLogPath(u"")), std::filesystem::path(stem + "_1.qlog"));
  // Number 1 is taken by an unfinished archive although no _1.qlog exists, so the search must look
  // at the other extensions too. Otherwise a later archive could collide with this one.
  std::ofstream(stem + "_1.qlogz.tmpz") << "x";
  EXPECT_EQ(std::filesystem::path(*folder.place->newLogPath(u"")), std::filesystem::path(stem + "_2.qlog"));

  LogFolder named;
  // A name passed in takes the place of the process name; the process number stays.
  EXPECT_NE(named.place->newLogPath(u"ocrjob")->find(u"_ocrjob_4312.qlog"), std::u16string::npos);

  // With an empty log folder there is no path to offer, and the result is empty.
  QelLogPlace nowhere({u"", u"scan", u"proc", u"1"});
  EXPECT_FALSE(nowhere.newLogPath(u""));
}

TEST(QelLogPlace, SchedulesTheCleanWithinItsWindowAndLeavesTheHostsRandAlone) {
  LogFolder folder("cleantime=60\n");
  // The generator is seeded, its first number noted, and seeded again. If computeNextCleanTime
  // drew from rand(), the number taken after it would differ from the noted one.
  std::srand(7);
  const int expected = std::rand();
  std::srand(7);
  const auto now =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  const int64_t next = folder.place->computeNextCleanTime();
  EXPECT_EQ(std::rand(), expected);
  EXPECT_GE(next, now + 60);
  // A clean time of 60 adds 60 to 119 seconds. The extra 1 allows for the clock moving on to the
  // next second between the two readings.
  EXPECT_LE(next, now + 119 + 1);

  LogFolder immediate("cleantime=0\n");
  EXPECT_LE(immediate.place->computeNextCleanTime(), now + 1);
}

TEST(QelLogStorage, CountersSaturateStayAboveZeroAndNeedTheMagic) {
  LogFolder folder;
  QelLogData data;
  ASSERT_EQ(readLogData(*folder.place, data, milliseconds(0)), QelLogDataRead::Read);  // missing: default
  EXPECT_TRUE(data.valid());
  EXPECT_EQ(data.pending, 0);

  data.pending = 2;
  ASSERT_TRUE(writeLogData(*folder.place, data, milliseconds(0)));
  // Pending would go from 2 to -1 and is held at 0, while the archives go from 0 to 3 and the
  // bytes from 0 to 5000.
  ASSERT_TRUE(updateLogData(*folder.place, -3, 3, 5000, milliseconds(500)));
  ASSERT_EQ(readLogData(*folder.place, data, milliseconds(0)), QelLogDataRead::Read);
  EXPECT_EQ(data.pending, 0);
  EXPECT_EQ(data.archives, 3);
  EXPECT_EQ(data.countedBytes, 5000);
  EXPECT_EQ(std::filesystem::file_size(folder.log() / "logdata"), 96u);

  // 5000 bytes are already counted, so adding INT64_MAX would overflow; the sum stops at the
  // maximum instead.
  data.add(0, 0, INT64_MAX);
  EXPECT_EQ(data.countedBytes, INT64_MAX);

  // The file has the right size of 96 bytes but not the magic, so it is the contents that make it
  // invalid.
  folder.dir.write("log/logdata", std::string(96, '\x07'));
  EXPECT_EQ(readLogData(*folder.place, data, milliseconds(0)), QelLogDataRead::Invalid);
  QelLogData invalid;
  invalid.magic = 1;
  EXPECT_FALSE(writeLogData(*folder.place, invalid, milliseconds(0)));
  ASSERT_TRUE(updateLogData(*folder.place, 1, 0, 0, milliseconds(0)));  // an invalid record starts afresh
  ASSERT_EQ(readLogData(*folder.place, data, milliseconds(0)), QelLogDataRead::Read);
  EXPECT_EQ(data.pending, 1);
  // Zero shows that the update started from a default record and carried nothing over from the
  // filled bytes.
  EXPECT_EQ(data.archives, 0);
}

TEST(QelLogStorage, AHeldFileIsRetriedUntilItsTimeout) {
  LogFolder folder;
  // The holder lives in this same process, so the exclusive opening has to shut out other handles
  // of one process as well as other processes.
  auto held =
      platform::SharedFile::open((folder.log() / "logdata").u16string(), platform::FileSharing::Exclusive,
                                 platform::FileCreation::OpenOrCreate);
  ASSERT_TRUE(held);
  QelLogData data;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(readLogData(*folder.place, data, milliseconds(300)), QelLogDataRead::Busy);
  EXPECT_GE(std::chrono::steady_clock::now() - start, milliseconds(300));
  // With a timeout of zero a held file fails the update without any retry.
  EXPECT_FALSE(updateLogData(*folder.place, 1, 0, 0, milliseconds(0)));

  // Released meanwhile: the retry gets it.
  std::thread release([&] {
    std::this_thread::sleep_for(milliseconds(150));
    held.close();
  });
  EXPECT_TRUE(updateLogData(*folder.place, 1, 0, 0, milliseconds(2000)));
  // The thread uses held by reference, so it must be finished before that variable goes away.
  release.join();
}

// The bounds below are the waits that the old code spent (it slept in steps of 100 ms up to its timeout), not
// speed figures: a call that does not wait stays far below them on any machine.
TEST(QelLogStorage, AFileWhoseFolderIsMissingCountsAsMissingAtOnce) {
  LogFolder folder;
  std::filesystem::remove_all(folder.log());
  QelLogData data;
  // A value that differs from the default, so that the 0 below proves the record was overwritten.
  data.pending = 7;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(readLogData(*folder.place, data, milliseconds(2000)), QelLogDataRead::Read);
  EXPECT_EQ(data.pending, 0);  // the default record
  // A read can answer with the default record, but an update has nowhere to store its result, so
  // it reports failure.
  EXPECT_FALSE(updateLogData(*folder.place, 1, 0, 0, milliseconds(2000)));
  EXPECT_LT(std::chrono::steady_clock::now() - start, milliseconds(2000));
}

TEST(QelLogStorage, TheWriterThreadNeverWaitsForTheCounterOrTheIndex) {
  LogFolder folder;
  auto heldData =
      platform::SharedFile::open((folder.log() / "logdata").u16string(), platform::FileSharing::Exclusive,
                                 platform::FileCreation::OpenOrCreate);
  auto heldIndex =
      platform::SharedFile::open((folder.log() / "qlogindex").u16string(), platform::FileSharing::Exclusive,
                                 platform::FileCreation::OpenOrCreate);
  ASSERT_TRUE(heldData && heldIndex);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(mayCreateLog(*folder.place));  // the limits are skipped, file logging goes on
  appendIndexEntry(*folder.place, folder.place->logFolder() + u"/scan/a.qlog", 2048000);
  EXPECT_LT(std::chrono::steady_clock::now() - start, milliseconds(500));
  // Both are released before the index is read back, since an exclusive holder would shut out the
  // reader too.
  heldData.close();
  heldIndex.close();
  EXPECT_EQ(test::readText(folder.log() / "qlogindex"), "");  // left unlisted until the rescan
}

TEST(QelLogStorage, IndexLinesRoundTripAndNeverLeaveTheLogFolder) {
  LogFolder folder;
  const std::u16string base = folder.place->logFolder();
  // The entry holds the category, the full path and the size; the line keeps just the file name,
  // since parsing rebuilds the path from the log folder and the category.
  const auto line = formatIndexLine({u"c", base + u"/c/n.qlog", 2048000});
  ASSERT_TRUE(line);
  EXPECT_EQ(*line, "n.qlog\tc\t2048000\n");
  const auto entry = parseIndexLine(*folder.place, "n.qlog\tc\t2048000");
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->path, base + u"/c/n.qlog");
  EXPECT_EQ(entry->categoryFolder, u"c");
  EXPECT_EQ(entry->size, 2048000u);
  EXPECT_EQ(entryName(*entry), u"n.qlog");
  // The name is what follows the last slash, so a path without one cannot be listed.
  EXPECT_FALSE(formatIndexLine({u"c", u"noseparator", 1}));

  // Name and category become parts of a path, so empty ones, dots and either kind of separator are
  // refused. The size must be present, numeric and within 32 bits.
  const char* refused[] = {"n.qlog\tc\t99999999999",
                           "n.qlog\tc",
                           "n.qlog\tc\tx",
                           "..\tc\t1",
                           "n\t..\t1",
                           "a/b\tc\t1",
                           "n\tc\\d\t1",
                           "\tc\t1",
                           "n\t\t1",
                           "n\t.\t1"};
  for (const char* text : refused) EXPECT_FALSE(parseIndexLine(*folder.place, text)) << text;
  // The largest 32-bit value is still accepted, and so is a blank before the number.
  EXPECT_EQ(parseIndexLine(*folder.place, "n\tc\t 4294967295")->size, 4294967295u);
}

TEST(QelLogStorage, MayCreateALogWithinTheCountersSettingsAndCategory) {
  LogFolder folder;
  QelLogData data;
  // Fifty pending logs reach the default limit. The next folder holds the same record but sets
  // maxunzipcount=0, which lifts the limit.
  data.pending = 50;
  ASSERT_TRUE(writeLogData(*folder.place, data, milliseconds(0)));
  EXPECT_FALSE(mayCreateLog(*folder.place));

  LogFolder unlimited("mindisksize=0\nmaxunzipcount=0\n");
  ASSERT_TRUE(writeLogData(*unlimited.place, data, milliseconds(0)));
  EXPECT_TRUE(mayCreateLog(*unlimited.place));

  // The limit of 1 stands for 1048576 bytes, and the record below is one byte over it. Pending is
  // set back to 0 so that the size alone causes the refusal, and mindisksize=0 keeps the free
  // space of the machine out of it.
  LogFolder sized("mindisksize=0\nmaxhistorysize=1\n");
  data.pending = 0;
  data.countedBytes = 1048577;
  ASSERT_TRUE(writeLogData(*sized.place, data, milliseconds(0)));
  EXPECT_FALSE(mayCreateLog(*sized.place));

  EXPECT_FALSE(mayCreateLog(*LogFolder("mindisksize=2147483647\n").place));  // no disk has that much free
  // The fallback category gets no log, even with the disk check turned off.
  EXPECT_FALSE(mayCreateLog(*LogFolder("mindisksize=0\n", std::u16string(host::kFallbackCategory)).place));
}

TEST(QelLogStorage, AppendIndexEntryListsTheLogAndCountsIt) {
  LogFolder folder;
  const std::u16string path = folder.place->logFolder() + u"/scan/a.qlog";
  appendIndexEntry(*folder.place, path, 2048000);
  appendIndexEntry(*folder.place, folder.place->logFolder() + u"/scan/b.qlog", 0);
  EXPECT_EQ(test::readText(folder.log() / "qlogindex"), "a.qlog\tscan\t2048000\nb.qlog\tscan\t0\n");
  QelLogData data;
  ASSERT_EQ(readLogData(*folder.place, data, milliseconds(0)), QelLogDataRead::Read);
  EXPECT_EQ(data.pending, 2);
  // The listed 2048000 bytes are not added to the counter at this point; listing a log raises just
  // the number pending.
  EXPECT_EQ(data.countedBytes, 0);
}

}  // namespace
}  // namespace vindral
