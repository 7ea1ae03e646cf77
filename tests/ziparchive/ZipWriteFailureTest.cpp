// Writes that fail part-way: the archive is written by a child process whose file-size limit cuts the
// archive at every interesting length, so that each header, data piece and directory record meets a short
// or failed write in turn.
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SampleData.h"
#include "WriteLimit.h"
#include "ZipTestSupport.h"
#include "ziparchive/ZipArchive.h"

namespace vindral::zip {
namespace {

using test::parseArchive;
using test::ParsedArchive;
using test::readBytes;
using test::TempDir;

struct Source {
  std::u16string entryName;
  std::string name;
  std::string content;
};

/// The results of every zipAddFile and of zipClose, with the archive's size limited to `limit` bytes.
std::vector<int> archiveWithLimit(const std::filesystem::path& archive,
                                  const std::vector<std::filesystem::path>& paths,
                                  const std::vector<Source>& sources, const char* password, uint64_t limit) {
  std::vector<int> codes = test::withWriteLimit(limit, [&] {
    std::vector<int> results;
    ZipHandle* handle = zipCreate(archive.u16string(), password);
    if (handle != nullptr) {
      for (size_t i = 0; i < sources.size(); ++i)
        results.push_back(zipAddFile(handle, sources[i].entryName.c_str(), paths[i].u16string().c_str()));
      results.push_back(zipClose(handle));
    }
    return results;
  });
  if (codes.size() != sources.size() + 1) return {};
  return codes;
}

constexpr uint64_t kNoLimit = std::numeric_limits<uint64_t>::max();

TEST(ZipWriteFailure, EveryCutLeavesOnlyWholeEntriesBehindADirectoryThatMatches) {
  if (const std::string why = test::whyWritesCannotBeLimited(); !why.empty())
    GTEST_SKIP() << "not run here: " << why;
  const std::vector<Source> sources = {{u"first.log", "first.log", test::logLikeText(120000)},
                                       {u"second.gz", "second.gz", test::randomBytes(20000)},
                                       {u"third.log", "third.log", ""},
                                       {u"fourth.log", "fourth.log", test::mostlyZero(300000)}};
  const TempDir dir;
  std::vector<std::filesystem::path> paths;
  for (const Source& s : sources) paths.push_back(dir.write("sources/" + s.name, s.content));

  for (const char* password : {static_cast<const char*>(nullptr), "a development password"}) {
    // The whole archive first: where each entry starts and what its directory record costs.
    const std::filesystem::path whole = dir.path() / "whole.zip";
    const std::vector<int> wholeCodes = archiveWithLimit(whole, paths, sources, password, kNoLimit);
    ASSERT_EQ(wholeCodes, std::vector<int>(sources.size() + 1, kZipOk));
    const ParsedArchive full = parseArchive(readBytes(whole));
    ASSERT_TRUE(full.valid);
    ASSERT_EQ(full.entries.size(), sources.size());
    const uint64_t fullSize = std::filesystem::file_size(whole);

    std::vector<uint64_t> limits = {0, 1, 29, 30, 31, 60, 100, fullSize - 1, fullSize - 22, fullSize - 23};
    for (uint64_t limit = 500; limit < fullSize; limit += 1499) limits.push_back(limit);
    for (const test::ParsedEntry& e : full.entries)
      for (const uint64_t near : {uint64_t{e.localHeaderOffset} + 1, uint64_t{e.dataOffset},
                                  uint64_t{e.dataOffset} + 13, uint64_t{e.dataOffset} + 16385})
        limits.push_back(near);
    std::vector<bool> extracted(sources.size() + 1, false);  // one outside reading per number of entries
    for (const uint64_t limit : limits) {
      if (limit >= fullSize) continue;
      SCOPED_TRACE((password != nullptr ? "encrypted, cut at " : "cut at ") + std::to_string(limit));
      const std::filesystem::path archive = dir.path() / ("cut-" + std::to_string(limit) + ".zip");
      const std::vector<int> codes = archiveWithLimit(archive, paths, sources, password, limit);
      ASSERT_EQ(codes.size(), sources.size() + 1);

      // Whole entries, then one failure, then refusals; closing reports the failure.
      size_t completed = 0;
      while (completed < sources.size() && codes[completed] == kZipOk) ++completed;
      for (size_t i = completed; i < sources.size(); ++i)
        EXPECT_EQ(codes[i], i == completed ? kZipWriteFailed : kZipPendingError) << i;
      EXPECT_EQ(codes.back(), kZipWriteFailed);

      // When the directory of the whole entries fits, it is there and they read back; a directory is never
      // written that does not match the file.
      const uint64_t intactEnd =
          completed < sources.size() ? full.entries[completed].localHeaderOffset : full.directoryOffset;
      uint64_t needed = intactEnd + 22;
      for (size_t i = 0; i < completed; ++i) needed += 46 + full.entries[i].name.size() + 9;
      const ParsedArchive cut = parseArchive(readBytes(archive));
      EXPECT_EQ(cut.valid, limit >= needed);
      if (!cut.valid) continue;
      ASSERT_EQ(cut.entries.size(), completed);
      for (size_t i = 0; i < completed; ++i) EXPECT_EQ(cut.entries[i].centralCrc, full.entries[i].centralCrc);
      if (extracted[completed]) continue;
      extracted[completed] = true;
      const std::filesystem::path into = dir.path() / ("out-" + std::to_string(limit));
      EXPECT_TRUE(
          test::extractWith(test::Reader::PythonZipfile, archive, into, password != nullptr ? password : ""));
      for (size_t i = 0; i < completed; ++i)
        EXPECT_TRUE(readBytes(into / sources[i].name) == sources[i].content);
    }
  }
}

}  // namespace
}  // namespace vindral::zip
