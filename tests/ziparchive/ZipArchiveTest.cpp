// The archive writer: what outside readers extract from its archives, the bytes of its records, and its
// refusals. Expected values come from zlib's CRC-32, the readers and hand computation.
#include <fcntl.h>
#include <sys/stat.h>
#include <zlib.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SampleData.h"
#include "ZipTestSupport.h"
#include "platform/output_file.h"
#include "ziparchive/ZipArchive.h"

namespace vindral::zip {
namespace {

using test::parseArchive;
using test::ParsedArchive;
using test::ParsedEntry;
using test::readBytes;
using test::Reader;
using test::TempDir;

constexpr const char* kPassword = "a development password";

struct Source {
  std::u16string entryName;
  std::string extractedName;  // where a reader puts it
  std::string content;
};

uint32_t zlibCrc(const std::string& data) {
  return static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

/// Writes each source under dir/sources and archives them all; every call must succeed.
std::filesystem::path makeArchive(const TempDir& dir, const std::string& name, const char* password,
                                  const std::vector<Source>& sources) {
  const std::filesystem::path archive = dir.path() / name;
  ZipHandle* handle = zipCreate(archive.u16string(), password);
  EXPECT_NE(handle, nullptr);
  if (handle == nullptr) return archive;
  for (size_t i = 0; i < sources.size(); ++i) {
    const auto source = dir.write("sources/" + name + "." + std::to_string(i), sources[i].content);
    EXPECT_EQ(zipAddFile(handle, sources[i].entryName.c_str(), source.u16string().c_str()), kZipOk)
        << sources[i].extractedName;
  }
  EXPECT_EQ(zipClose(handle), kZipOk);
  return archive;
}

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
      {"incompressible", {{u"noise.bin", "noise.bin", test::randomBytes(100 * 1024)}}},
      {"bytes-65400", {{u"a.log", "a.log", test::logLikeText(65400)}}},
      {"bytes-98200", {{u"b.log", "b.log", test::logLikeText(98200)}}},
      {"mostly-zero", {{u"dead.log", "dead.log", test::mostlyZero(2 * 1024 * 1024)}}},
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

TEST(ZipArchive, PlainEntriesHoldTheirFinalValuesInTheLocalHeader) {
  const TempDir dir;
  const std::string text = test::logLikeText(40000);
  const std::string packed = test::randomBytes(1234);
  const ParsedArchive archive = parseArchive(readBytes(
      makeArchive(dir, "plain.zip", nullptr, {{u"logs\\a.txt", "", text}, {u"b.ZIP", "", packed}})));
  ASSERT_TRUE(archive.valid);
  ASSERT_EQ(archive.entries.size(), 2u);
  const ParsedEntry& deflated = archive.entries[0];
  EXPECT_EQ(deflated.name, "logs/a.txt");
  EXPECT_EQ(deflated.method, 8);
  EXPECT_EQ(deflated.localFlags, 2);
  EXPECT_EQ(deflated.centralFlags, 2);
  EXPECT_EQ(deflated.versionMadeBy, 0x0B17);
  EXPECT_EQ(deflated.versionNeeded, 20);
  EXPECT_EQ(deflated.localHeaderOffset, 0u);
  EXPECT_EQ(deflated.localCrc, zlibCrc(text));
  EXPECT_EQ(deflated.centralCrc, zlibCrc(text));
  EXPECT_EQ(deflated.localSize, text.size());
  EXPECT_EQ(deflated.centralSize, text.size());
  EXPECT_EQ(deflated.localCompressed, deflated.centralCompressed);
  EXPECT_LT(deflated.centralCompressed, text.size() / 4);
  EXPECT_FALSE(deflated.hasDescriptor);
  EXPECT_EQ(deflated.externalAttributes, 0x81800000u);  // a regular file the owner may read and write

  const ParsedEntry& stored = archive.entries[1];
  EXPECT_EQ(stored.method, 0);
  EXPECT_EQ(stored.localFlags, 0);
  EXPECT_EQ(stored.centralFlags, 0);
  EXPECT_EQ(stored.localCrc, zlibCrc(packed));
  EXPECT_EQ(stored.centralCompressed, packed.size());
  EXPECT_EQ(stored.localCompressed, packed.size());
  // The second entry starts where the first one's data ends.
  EXPECT_EQ(stored.localHeaderOffset, deflated.dataOffset + deflated.centralCompressed);
  EXPECT_EQ(archive.directoryOffset, stored.dataOffset + stored.centralCompressed);
}

TEST(ZipArchive, EncryptedEntriesAnnounceTheirValuesInADescriptor) {
  const TempDir dir;
  const std::string text = test::logLikeText(30000);
  const std::string packed = test::randomBytes(2000);
  const ParsedArchive archive = parseArchive(
      readBytes(makeArchive(dir, "secret.zip", kPassword, {{u"a.txt", "", text}, {u"b.gz", "", packed}})));
  ASSERT_TRUE(archive.valid);
  ASSERT_EQ(archive.entries.size(), 2u);
  for (const ParsedEntry& e : archive.entries) {
    SCOPED_TRACE(e.name);
    const std::string& content = e.method == 0 ? packed : text;
    EXPECT_EQ(e.localFlags, 9);
    EXPECT_EQ(e.centralFlags, 9);
    EXPECT_EQ(e.localCrc, 0u);
    EXPECT_EQ(e.localSize, content.size());
    EXPECT_EQ(e.centralCrc, zlibCrc(content));
    EXPECT_EQ(e.centralSize, content.size());
    ASSERT_TRUE(e.hasDescriptor);
    EXPECT_EQ(e.descriptorCrc, e.centralCrc);
    EXPECT_EQ(e.descriptorCompressed, e.centralCompressed);
    EXPECT_EQ(e.descriptorSize, e.centralSize);
  }
  EXPECT_EQ(archive.entries[0].method, 8);
  EXPECT_EQ(archive.entries[0].localCompressed, 0u);
  EXPECT_EQ(archive.entries[1].method, 0);
  EXPECT_EQ(archive.entries[1].localCompressed, packed.size() + 12);
  EXPECT_EQ(archive.entries[1].centralCompressed, packed.size() + 12);
  EXPECT_EQ(archive.entries[1].localHeaderOffset,
            archive.entries[0].dataOffset + archive.entries[0].centralCompressed + 16);
}

TEST(ZipArchive, AnArchiveWithoutEntriesIsTheEndRecordAlone) {
  const TempDir dir;
  std::string endRecord(22, '\0');  // "PK" 5 6, then zero counts, size and offset
  endRecord.replace(0, 4, "PK\x05\x06");
  EXPECT_EQ(readBytes(makeArchive(dir, "empty.zip", kPassword, {})), endRecord);
}

TEST(ZipArchive, TheNamesExtensionDecidesBetweenStoredAndDeflated) {
  const std::vector<std::pair<std::u16string, uint16_t>> cases = {
      {u"a.ZIP", 0},        {u"b.Gz", 0},
      {u"a.tar.gz", 0},     {u"c.z", 0},
      {u"d.zoo", 0},        {u"e.ARC", 0},
      {u"f.lzh", 0},        {u"g.arj", 0},
      {u"h.TGZ", 0},        {u"archive.zip.txt", 8},
      {u"no-extension", 8}, {u"dir.zip\\file", 8},
      {u"a.zipx", 8},       {u"trailing.", 8},
  };
  std::vector<Source> sources;
  for (const auto& [name, method] : cases) sources.push_back({name, "", "content of the entry, content"});
  const TempDir dir;
  const ParsedArchive archive = parseArchive(readBytes(makeArchive(dir, "methods.zip", nullptr, sources)));
  ASSERT_EQ(archive.entries.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(archive.entries[i].method, cases[i].second) << archive.entries[i].name;
}

TEST(ZipArchive, NamesAreWrittenInWindows1252) {
  const std::vector<std::pair<std::u16string, std::string>> cases = {
      // é is Latin-1, € and Ÿ are from the 0x80 row, ł and the emoji are missing.
      {u"caf\u00e9 \u20ac\u0178 \u0142\U0001F600.txt", "caf\xE9 \x80\x9F __.txt"},
      {u"folder\\\u00fcber.log",
       "folder/\xFC"
       "ber.log"},
      {std::u16string(300, u'n'), std::string(259, 'n')},
  };
  std::vector<Source> sources;
  for (const auto& entry : cases) sources.push_back({entry.first, "", "x"});
  const TempDir dir;
  const ParsedArchive archive = parseArchive(readBytes(makeArchive(dir, "names.zip", nullptr, sources)));
  ASSERT_EQ(archive.entries.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(archive.entries[i].name, cases[i].second);
}

// The system's attribute word (Windows'; none on Linux) joins the read-only and folder bits, and only the
// bits the format keeps stay.
TEST(ZipArchive, ExternalAttributesKeepTheSystemsReadOnlyHiddenSystemFolderAndArchiveBits) {
  struct Case {
    uint32_t system;
    bool readOnly, directory;
    uint32_t expected;
  };
  const Case cases[] = {
      {0, false, false, 0x81800000u},      {0, true, false, 0x81000001u}, {0, false, true, 0x41800010u},
      {0x27, true, false, 0x81000027u},     // read-only, hidden, system, archive
      {0x20A8, false, false, 0x81800020u},  // normal, volume label and not indexed go
      {0x10, false, true, 0x41800010u},
  };
  for (const Case& c : cases)
    EXPECT_EQ(externalAttributes(c.system, c.readOnly, c.directory), c.expected) << std::hex << c.system;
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

TEST(ZipArchive, RefusesBadArgumentsAndOtherHandles) {
  const TempDir dir;
  const auto source = dir.write("source.txt", "abc");
  const std::u16string sourcePath = source.u16string();
  ZipHandle* handle = zipCreate((dir.path() / "a.zip").u16string(), "");
  ASSERT_NE(handle, nullptr);
  ZipHandle other{1, nullptr};
  EXPECT_EQ(zipAddFile(nullptr, u"a", sourcePath.c_str()), kZipBadArgument);
  EXPECT_EQ(zipAddFile(&other, u"a", sourcePath.c_str()), kZipNotArchive);
  EXPECT_EQ(zipAddFile(handle, u"", sourcePath.c_str()), kZipBadArgument);
  EXPECT_EQ(zipAddFile(handle, nullptr, sourcePath.c_str()), kZipBadArgument);
  EXPECT_EQ(zipAddFile(handle, u"a", nullptr), kZipBadArgument);
  EXPECT_EQ(zipAddFile(handle, u"a", (dir.path() / "missing").u16string().c_str()), kZipCannotOpen);
  EXPECT_EQ(zipAddFile(handle, u"a", dir.wide().c_str()), kZipCannotOpen);
  EXPECT_EQ(zipClose(nullptr), kZipBadArgument);
  EXPECT_EQ(zipClose(&other), kZipNotArchive);
  // None of that was written; an empty password means no encryption.
  EXPECT_EQ(zipAddFile(handle, u"a", sourcePath.c_str()), kZipOk);
  EXPECT_EQ(zipClose(handle), kZipOk);
  const ParsedArchive archive = parseArchive(readBytes(dir.path() / "a.zip"));
  ASSERT_EQ(archive.entries.size(), 1u);
  EXPECT_EQ(archive.entries[0].centralFlags, 2);

  EXPECT_EQ(zipCreate((dir.path() / "no-folder" / "a.zip").u16string(), nullptr), nullptr);
}

TEST(ZipArchive, FilesHeldByAWriterAreLeftAlone) {
  const TempDir dir;
  const auto source = dir.write("busy.log", "being written");
  {
    platform::OutputFile writer = platform::OutputFile::createAlways(source.u16string());
    ASSERT_TRUE(writer);
    ASSERT_TRUE(writer.write("being written", 13));
    ZipHandle* handle = zipCreate((dir.path() / "a.zip").u16string(), kPassword);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(zipAddFile(handle, u"busy.log", source.u16string().c_str()), kZipCannotOpen);
    EXPECT_EQ(zipClose(handle), kZipOk);
    EXPECT_EQ(std::filesystem::file_size(dir.path() / "a.zip"), 22u);

    // An archive path that someone holds is not taken over, and its content stays.
    EXPECT_EQ(zipCreate(source.u16string(), nullptr), nullptr);
  }
  EXPECT_EQ(readBytes(source), "being written");
}

TEST(ZipArchive, ASourceOf4GiBIsRefusedBeforeAnythingIsWritten) {
  const TempDir dir;
  const auto huge = dir.write("huge.log", "");
  std::filesystem::resize_file(huge, uint64_t{1} << 32);  // sparse: nothing is stored
  const auto small = dir.write("small.log", "small");
  const std::filesystem::path archivePath = dir.path() / "a.zip";
  ZipHandle* handle = zipCreate(archivePath.u16string(), nullptr);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(zipAddFile(handle, u"huge.log", huge.u16string().c_str()), kZipCannotOpen);
  EXPECT_EQ(std::filesystem::file_size(archivePath), 0u);
  EXPECT_EQ(zipAddFile(handle, u"small.log", small.u16string().c_str()), kZipOk);
  EXPECT_EQ(zipClose(handle), kZipOk);
  EXPECT_EQ(parseArchive(readBytes(archivePath)).entries.size(), 1u);
}

TEST(ZipArchive, TheEntryCountStopsAtWhatTheEndRecordHolds) {
  const TempDir dir;
  const auto empty = dir.write("empty.gz", "");
  const std::u16string source = empty.u16string();
  const std::filesystem::path archivePath = dir.path() / "many.zip";
  ZipHandle* handle = zipCreate(archivePath.u16string(), nullptr);
  ASSERT_NE(handle, nullptr);
  constexpr size_t kMostEntries = 0xFFFF;
  size_t added = 0;
  while (added < kMostEntries && zipAddFile(handle, u"e.gz", source.c_str()) == kZipOk) ++added;
  EXPECT_EQ(added, kMostEntries);
  const auto size = std::filesystem::file_size(archivePath);
  EXPECT_EQ(zipAddFile(handle, u"e.gz", source.c_str()), kZipWriteFailed);
  EXPECT_EQ(std::filesystem::file_size(archivePath), size);
  EXPECT_EQ(zipClose(handle), kZipOk);
  const ParsedArchive archive = parseArchive(readBytes(archivePath));
  EXPECT_TRUE(archive.valid);
  EXPECT_EQ(archive.entryCount, kMostEntries);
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

TEST(ZipArchive, EncryptionHeadersAreUnpredictableAndLeaveRandAlone) {
  const TempDir dir;
  std::srand(42);
  const int expected = std::rand();
  std::srand(42);
  const std::string first = readBytes(makeArchive(dir, "a.zip", kPassword, {{u"a.txt", "", "same content"}}));
  const std::string second =
      readBytes(makeArchive(dir, "b.zip", kPassword, {{u"a.txt", "", "same content"}}));
  EXPECT_EQ(std::rand(), expected);
  const ParsedArchive a = parseArchive(first);
  const ParsedArchive b = parseArchive(second);
  ASSERT_EQ(a.entries.size(), 1u);
  ASSERT_EQ(b.entries.size(), 1u);
  EXPECT_NE(first.substr(a.entries[0].dataOffset, 12), second.substr(b.entries[0].dataOffset, 12));
}

}  // namespace
}  // namespace vindral::zip
