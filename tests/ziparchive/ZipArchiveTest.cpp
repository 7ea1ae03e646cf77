// The archive writer: the bytes of its records, and its refusals. Expected values come from zlib's CRC-32
// and hand computation.
#include <zlib.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "MakeArchive.h"
#include "SampleData.h"
#include "ZipTestSupport.h"
#include "platform/file.h"
#include "platform/output_file.h"
#include "ziparchive/ZipArchive.h"

namespace vindral::zip {
namespace {

using test::kPassword;
using test::makeArchive;
using test::parseArchive;
using test::ParsedArchive;
using test::ParsedEntry;
using test::readBytes;
using test::Source;
using test::TempDir;

uint32_t zlibCrc(const std::string& data) {
  return static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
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
  // A regular file the owner may read and write, with the archive bit of the system's attribute word, which
  // Windows sets on every file written to (Linux has no attribute word).
  platform::FileInfo source;
  ASSERT_TRUE(platform::File::openRead((dir.path() / "sources" / "plain.zip.0").u16string()).info(source));
  EXPECT_EQ(deflated.externalAttributes, 0x81800000u | (source.attributes & 0x20u));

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
