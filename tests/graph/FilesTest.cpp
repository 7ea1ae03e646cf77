/*
 * Tries the file helpers on real files: reading a file whole, stepping over a model's marker,
 * probing the allocator, listing a folder and loading a module. Most tests make their files in a
 * temporary folder that is their own, while the module tests rely on the binaries built beside the
 * test program. Failed reads and loads must leave the caller's buffer, view or pointer untouched.
 */
#include <thread>

#include <gtest/gtest.h>

#include "graph/Files.h"
#include "graph/ModelManager.h"
#include "platform/path.h"
#include "platform/text.h"
#include "support/TestSupport.h"
#include "support/TestSystem.h"

namespace vindral {
namespace {

TEST(ReadWholeFile, ReadsEveryByteAndLeavesTheBufferOnFailure) {
  const test::TempDir dir;
  FileBuffer buffer;
  // The explicit length keeps the zero byte and what follows it; without it the string would end
  // after "a".
  const std::string bytes("a\0b\xFF", 4);
  ASSERT_TRUE(readWholeFile(dir.write("data.bin", bytes).u16string(), buffer));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.data.get()), static_cast<size_t>(buffer.size)), bytes);
  // Kept to show that the failing reads neither free nor replace the buffer. An empty file counts
  // as a failure too.
  const unsigned char* before = buffer.data.get();
  EXPECT_FALSE(readWholeFile(dir.write("empty.bin", "").u16string(), buffer));
  EXPECT_FALSE(readWholeFile(dir.wide() + u"/missing.bin", buffer));
  EXPECT_FALSE(readWholeFile(dir.wide(), buffer));  // a directory is no file
  EXPECT_EQ(buffer.data.get(), before);
  EXPECT_EQ(buffer.size, 4);
}

struct MarkerCase {
  std::string content;
  size_t skipped;
};

TEST(SkipModelMarker, SkipsTheHeadOnlyWhenTheMarkerStandsBeforeTheFirstZero) {
  // The skip is 14 bytes from the start of the data, not up to the marker's end: with "xx" in
  // front, the view begins at "RAmodel".
  const MarkerCase cases[] = {
      {"BRANTELODESKRAmodel", 14},
      {"xxBRANTELODESKRAmodel", 14},  // anywhere in the searched range
      {std::string("ab\0BRANTELODESKRA", 17), 0},
      {"BRANTELODESKR", 0},                // shorter than the marker
      {"plain text without any zero", 0},  // searched to the last byte only
  };
  for (const MarkerCase& c : cases) {
    FileBuffer buffer;
    buffer.size = static_cast<int64_t>(c.content.size());
    // The block has exactly the content's length and no closing zero, so the search must stop by
    // size.
    buffer.data.reset(new unsigned char[c.content.size()]);
    std::memcpy(buffer.data.get(), c.content.data(), c.content.size());
    ModelView view;
    ASSERT_TRUE(skipModelMarker(buffer, view));
    // The view points into the buffer and copies nothing, so the buffer must outlive it.
    EXPECT_EQ(view.data, buffer.data.get() + c.skipped) << c.content;
    EXPECT_EQ(view.size, c.content.size() - c.skipped);
  }
  ModelView untouched;
  EXPECT_FALSE(skipModelMarker(FileBuffer{}, untouched));
  EXPECT_EQ(untouched.data, nullptr);
}

// A compiler may remove an allocation whose result is unused and take it as successful; the
// impossible size would then be answered with true.
TEST(ProbeAllocation, AllocatesForRealEvenWhenOptimised) {
  EXPECT_TRUE(probeAllocation(1 << 20));
  // More than any address space: only a real call to the allocator can answer false.
  EXPECT_FALSE(probeAllocation(uint64_t{1} << 62));
}

TEST(ProbeAllocation, IsSafeOnSeveralThreadsAtOnce) {
  std::vector<std::thread> threads;
  // Atomic because the eight threads may add to it at the same time.
  std::atomic<int> failures{0};
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; ++i)
        if (!probeAllocation(64 + static_cast<uint64_t>(i % 7))) ++failures;
    });
  // Joined before the count is read, and before the locals that the threads use by reference go
  // away.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures, 0);
}

TEST(ListFilesBySuffix, ListsPlainFilesAndLeavesOutExcludedSuffixesAndDirectories) {
  const test::TempDir dir;
  for (const char* name : {"model.bin", "archive.7z", "plugin.plg", "UPPER.7Z", ".hidden", "noext"})
    dir.write(name, "x");
  // Creates the folder "sub" as well; neither it nor the file inside may be listed.
  dir.write("sub/inner.txt", "x");

  const auto files = listFilesBySuffix(dir.wide(), {u".7z", u".plg"});
  std::vector<std::string> names;
  for (const auto& [name, path] : files) names.push_back(name);
  // The suffixes are matched in their letter case, on a case-blind file system too.
  EXPECT_EQ(names, (std::vector<std::string>{".hidden", "UPPER.7Z", "model.bin", "noext"}));
  EXPECT_EQ(std::filesystem::path(files.at("noext")), dir.path() / "noext");
  // A missing folder gives an empty list, not an error.
  EXPECT_TRUE(listFilesBySuffix(dir.wide() + u"/missing", {}).empty());
}

TEST(GetModuleFolder, IsTheFolderOfTheModuleHoldingThisCode) {
  const std::u16string folder = getModuleFolder();
  ASSERT_FALSE(folder.empty());
  // The code is linked into the test program, which lies in that folder.
  EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::path(folder) /
                                               test::executableFile("vindral_graph_tests")));
  EXPECT_FALSE(platform::isRelativePath(folder));
  // A repeated call must give the same folder.
  EXPECT_EQ(getModuleFolder(), folder);
}

TEST(LoadKitObject, RefusesARelativePathAndAModuleWithoutTheEntryPoint) {
  const std::u16string nothing = platform::utf8ToUtf16(test::moduleFile("nothing"));
  const test::TempDir dir;
  // Stays null through the three failed loads, which is checked once at the end.
  void* object = nullptr;
  EXPECT_EQ(loadKitObject(u"relative/" + nothing, u"nothing", kModelManagerClassId, &object),
            kUnexpectedFailure);
  // This path is absolute, so it gets past the refusal of relative ones and fails because nothing
  // is there.
  EXPECT_EQ(loadKitObject(dir.wide() + u"/nonexistent/" + nothing, u"nothing", kModelManagerClassId, &object),
            kUnexpectedFailure);
  // The library itself, built beside the tests, loads but has no such entry point.
  EXPECT_EQ(loadKitObject(getModuleFolder() + u"/" + platform::utf8ToUtf16(test::moduleFile("vindral64")),
                          u"vindral64", kModelManagerClassId, &object),
            kUnexpectedFailure);
  EXPECT_EQ(object, nullptr);
}

}  // namespace
}  // namespace vindral
