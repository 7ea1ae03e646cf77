// What binds the archive writer to the build machine: its archives read back by the outside readers (unzip,
// bsdtar, Python), source times set with utimensat, and a source that fails to read (/proc/self/mem).
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "MakeArchive.h"
#include "SampleData.h"
#include "ZipTestSupport.h"
#include "ziparchive/ZipArchive.h"

namespace vindral::zip {
namespace {

using test::kPassword;
using test::makeArchive;
using test::parseArchive;
using test::ParsedArchive;
using test::ParsedEntry;
using test::readBytes;
using test::Reader;
using test::Source;
using test::TempDir;

size_t filesUnder(const std::filesystem::path& folder) {
  size_t count = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) ++count;
  return count;
}

TEST(ZipArchive, OutsideReadersExtractEveryArchiveByteForByte) {
  struct Case {
    const char* name;
    std::vector<Source> sources;
  };
  const std::vector<Case> cases = {
      {"no-entries", {}},
      {"stored", {{u"packed.zip", "packed.zip", test::randomBytes(5000)}}},
      {"deflated", {{u"logs\\a.txt", "logs/a.txt", test::logLikeText(20000)}}},
      {"empty-file", {{u"empty.log", "empty.log", ""}}},
      {"several",
       {{u"one.txt", "one.txt", "first entry\n"},
        {u"two.gz", "two.gz", test::randomBytes(3000, 2)},
        {u"sub\\three.log", "sub/three.log", test::logLikeText(50000, 3)},
        {u"four", "four", ""},
        {u"five.bin", "five.bin", std::string(70000, '\x01')}}},
      {"larger-than-window", {{u"big.log", "big.log", test::logLikeText(300000)}}},
      {"incompressible", {{u"noise.bin", "noise.bin", test::randomBytes(size_t{100} * 1024)}}},
      {"bytes-65400", {{u"a.log", "a.log", test::logLikeText(65400)}}},
      {"bytes-98200", {{u"b.log", "b.log", test::logLikeText(98200)}}},
      {"mostly-zero", {{u"dead.log", "dead.log", test::mostlyZero(size_t{2} * 1024 * 1024)}}},
  };
  const TempDir dir;
  for (const Case& c : cases) {
    for (const char* password : {static_cast<const char*>(nullptr), kPassword}) {
      const std::string label = std::string(c.name) + (password != nullptr ? "-encrypted" : "");
      const std::filesystem::path archive = makeArchive(dir, label + ".zip", password, c.sources);
      for (const Reader reader : {Reader::PythonZipfile, Reader::Bsdtar, Reader::Unzip}) {
        SCOPED_TRACE(label + " read by " + test::readerName(reader));
        const std::filesystem::path into = dir.path() / "out" / (label + "-" + test::readerName(reader));
        const bool extracted = test::extractWith(reader, archive, into, password != nullptr ? password : "");
        // unzip calls an archive without entries a warning (status 1); the others accept it.
        if (!(c.sources.empty() && reader == Reader::Unzip)) {
          EXPECT_TRUE(extracted);
        }
        EXPECT_EQ(filesUnder(into), c.sources.size());
        for (const Source& s : c.sources)
          EXPECT_TRUE(readBytes(into / s.extractedName) == s.content) << s.extractedName;
      }
    }
  }
}

TEST(ZipArchive, TimesAndAttributesComeFromTheSource) {
  const TempDir dir;
  struct Case {
    int64_t modified;
    bool readOnly;
    uint16_t dosTime, dosDate;
    uint32_t attributes;
  };
  const Case cases[] = {
      // 2026-12-29 10:15:37 UTC.
      {1798539337, false, 10 * 2048 + 15 * 32 + 18, 46 * 512 + 12 * 32 + 29, 0x81800000u},
      // 1975-06-01 12:00:00 UTC: clamped to 1980-01-01 00:00:00.
      {170856000, true, 0, 1 * 32 + 1, 0x81000001u},
  };
  const std::filesystem::path archivePath = dir.path() / "times.zip";
  ZipHandle* handle = zipCreate(archivePath.u16string(), nullptr);
  ASSERT_NE(handle, nullptr);
  for (const Case& c : cases) {
    const auto source = dir.write("source-" + std::to_string(c.modified), "some bytes");
    const timespec times[2] = {{c.modified + 5, 0}, {c.modified, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, source.c_str(), times, 0), 0);
    if (c.readOnly)
      std::filesystem::permissions(source,
                                   std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
    EXPECT_EQ(zipAddFile(handle, u"entry", source.u16string().c_str()), kZipOk);
  }
  EXPECT_EQ(zipClose(handle), kZipOk);
  const ParsedArchive archive = parseArchive(readBytes(archivePath));
  ASSERT_EQ(archive.entries.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    const ParsedEntry& e = archive.entries[i];
    EXPECT_EQ(e.dosTime, cases[i].dosTime);
    EXPECT_EQ(e.dosDate, cases[i].dosDate);
    EXPECT_EQ(e.externalAttributes, cases[i].attributes);
    // "UT", its size, flags 7, then modification (and, locally, access and creation) times.
    ASSERT_EQ(e.localExtra.size(), 17u);
    ASSERT_EQ(e.centralExtra.size(), 9u);
    EXPECT_EQ(e.localExtra.substr(0, 5), std::string("UT\x0D\x00\x07", 5));
    EXPECT_EQ(e.centralExtra.substr(0, 5), std::string("UT\x05\x00\x07", 5));
    EXPECT_EQ(test::readU32(e.localExtra, 5), static_cast<uint32_t>(cases[i].modified));
    EXPECT_EQ(test::readU32(e.localExtra, 9), static_cast<uint32_t>(cases[i].modified + 5));
    EXPECT_EQ(test::readU32(e.centralExtra, 5), static_cast<uint32_t>(cases[i].modified));
  }
}

TEST(ZipArchive, AFailedReadFailsTheEntryWithoutEndingTheArchive) {
  // Reading this file at offset 0 fails: nothing is mapped there.
  const std::u16string unreadable = u"/proc/self/mem";
  if (!std::filesystem::exists("/proc/self/mem")) GTEST_SKIP() << "no unreadable file on this system";
  const TempDir dir;
  const auto good = dir.write("good.log", test::logLikeText(5000));
  const std::filesystem::path archivePath = dir.path() / "a.zip";
  ZipHandle* handle = zipCreate(archivePath.u16string(), kPassword);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(zipAddFile(handle, u"first.log", good.u16string().c_str()), kZipOk);
  EXPECT_EQ(zipAddFile(handle, u"mem.log", unreadable.c_str()), kZipWriteFailed);
  EXPECT_EQ(zipAddFile(handle, u"mem.gz", unreadable.c_str()), kZipWriteFailed);
  EXPECT_EQ(zipAddFile(handle, u"last.log", good.u16string().c_str()), kZipOk);
  EXPECT_EQ(zipClose(handle), kZipOk);
  const ParsedArchive archive = parseArchive(readBytes(archivePath));
  ASSERT_EQ(archive.entries.size(), 2u);
  EXPECT_EQ(archive.entries[1].name, "last.log");
  const std::filesystem::path into = dir.path() / "out";
  EXPECT_TRUE(test::extractWith(Reader::PythonZipfile, archivePath, into, kPassword));
  EXPECT_EQ(readBytes(into / "last.log"), readBytes(good));
}

}  // namespace
}  // namespace vindral::zip
