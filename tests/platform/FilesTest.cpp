// Files, names in the file system, folders, memory and the ANSI code page through the platform's neutral
// headers, on either system.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "platform/codepage.h"
#include "platform/directory.h"
#include "platform/file.h"
#include "platform/filesystem.h"
#include "platform/memory.h"
#include "platform/output_file.h"
#include "platform/shared_file.h"
#include "support/TestSupport.h"

namespace vindral {
namespace {

using platform::File;
using platform::OutputFile;
using platform::PathKind;

constexpr uint32_t kAttributeReadOnly = 0x01;
constexpr uint32_t kAttributeFolder = 0x10;

/// Writes a file whose name is given in UTF-16, which no narrow code page can spoil.
std::u16string makeFile(const test::TempDir& dir, const std::u16string& name, const std::string& content) {
  const std::filesystem::path path = dir.path() / name;
  std::ofstream(path, std::ios::binary) << content;
  return path.u16string();
}

TEST(File, ReadsSeeksAndTellsItsSizeTimesAndAttributes) {
  const test::TempDir dir;
  const auto path = dir.write("ten bytes", "0123456789");
  // 2021-03-04 10:15:37 UTC, set through the standard library rather than the layer.
  constexpr int64_t kWritten = 1614852937;
  std::filesystem::last_write_time(
      path, std::chrono::file_clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(kWritten))));

  File file = File::openRead(path.u16string());
  ASSERT_TRUE(file);
  EXPECT_EQ(file.size(), 10);
  char bytes[16] = {};
  ASSERT_TRUE(file.read(bytes, 4));
  EXPECT_EQ(std::string(bytes, 4), "0123");
  EXPECT_EQ(file.readSome(bytes, sizeof bytes), 6);
  EXPECT_EQ(file.readSome(bytes, sizeof bytes), 0);
  ASSERT_TRUE(file.seek(2));
  ASSERT_TRUE(file.read(bytes, 3));
  EXPECT_EQ(std::string(bytes, 3), "234");
  EXPECT_FALSE(file.read(bytes, 6)) << "past the end";

  platform::FileInfo info;
  ASSERT_TRUE(file.info(info));
  EXPECT_EQ(info.size, 10u);
  EXPECT_EQ(info.lastWrite, kWritten);
  EXPECT_FALSE(info.readOnly);
  EXPECT_FALSE(info.directory);
  if (test::onWindows())
    EXPECT_EQ(info.attributes & (kAttributeReadOnly | kAttributeFolder), 0u);
  else
    EXPECT_EQ(info.attributes, 0u);

  std::filesystem::permissions(path,
                               std::filesystem::perms::owner_write | std::filesystem::perms::group_write |
                                   std::filesystem::perms::others_write,
                               std::filesystem::perm_options::remove);
  ASSERT_TRUE(File::openRead(path.u16string()).info(info));
  EXPECT_TRUE(info.readOnly);
  EXPECT_EQ((info.attributes & kAttributeReadOnly) != 0, test::onWindows());
  std::filesystem::permissions(path, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);

  EXPECT_FALSE(File::openRead(dir.wide())) << "a folder";
  EXPECT_FALSE(File::openRead((dir.path() / "missing").u16string()));
}

TEST(OutputFile, EmptiesAnExistingFileAndWritesSeeksAndCutsInPlace) {
  const test::TempDir dir;
  const auto path = dir.write("out", "old content");
  OutputFile file = OutputFile::createAlways(path.u16string());
  ASSERT_TRUE(file);
  EXPECT_EQ(std::filesystem::file_size(path), 0u);
  EXPECT_TRUE(file.write("abcdef", 6));
  EXPECT_TRUE(file.seek(2));
  EXPECT_TRUE(file.write("XY", 2));
  EXPECT_TRUE(file.truncate(3));  // the position stays at 4, beyond the new end
  EXPECT_TRUE(file.write("Z", 1));
  EXPECT_TRUE(file.close());
  EXPECT_FALSE(file);
  EXPECT_FALSE(file.write("more", 4));
  File back = File::openRead(path.u16string());
  char bytes[8] = {};
  ASSERT_EQ(back.readSome(bytes, sizeof bytes), 5);
  EXPECT_EQ(std::string(bytes, 5), std::string("abX\0Z", 5));
  EXPECT_FALSE(OutputFile::createAlways((dir.path() / "no" / "out").u16string()));
}

TEST(FileSystem, TellsKindsAndSizesAndMakesRemovesMovesAndDeletes) {
  const test::TempDir dir;
  const std::u16string file = makeFile(dir, u"a b \u00e9.txt", "12345");
  const std::u16string folder = (dir.path() / u"sub \u00fc").u16string();
  const std::u16string missing = (dir.path() / "missing").u16string();

  EXPECT_EQ(platform::pathKind(file), PathKind::File);
  EXPECT_EQ(platform::pathKind(dir.wide()), PathKind::Folder);
  EXPECT_EQ(platform::pathKind(missing), PathKind::Missing);
  EXPECT_EQ(platform::fileSize(file), 5u);
  EXPECT_EQ(platform::fileSize(dir.wide()), std::nullopt);
  EXPECT_EQ(platform::fileSize(missing), std::nullopt);

  EXPECT_TRUE(platform::createFolder(folder));
  EXPECT_EQ(platform::pathKind(folder), PathKind::Folder);
  EXPECT_TRUE(platform::createFolder(folder)) << "one that exists";
  EXPECT_FALSE(platform::createFolder(file)) << "over a file";
  EXPECT_FALSE(platform::createFolder(missing + u"/inner")) << "in a missing folder";

  const std::u16string moved = folder + u"/moved.txt";
  EXPECT_TRUE(platform::moveFile(file, moved));
  EXPECT_EQ(platform::pathKind(file), PathKind::Missing);
  EXPECT_EQ(platform::fileSize(moved), 5u);
  const auto other = dir.write("other", "xy").u16string();
  EXPECT_FALSE(platform::moveFile(other, moved)) << "onto an existing file";
  EXPECT_EQ(platform::fileSize(moved), 5u);
  EXPECT_EQ(platform::fileSize(other), 2u);

  EXPECT_FALSE(platform::removeFolder(folder)) << "one that holds a file";
  EXPECT_TRUE(platform::deleteFile(moved));
  EXPECT_FALSE(platform::deleteFile(moved));
  EXPECT_TRUE(platform::removeFolder(folder));
  EXPECT_EQ(platform::pathKind(folder), PathKind::Missing);

  for (const std::u16string& existing : {dir.wide(), other}) {
    const auto space = platform::diskSpace(existing);
    ASSERT_TRUE(space);
    EXPECT_GT(space->totalBytes, 0u);
    EXPECT_LE(space->freeBytes, space->totalBytes);
  }
  EXPECT_FALSE(platform::diskSpace(missing));
}

// Windows refuses to delete or rename a file that someone holds without sharing deletion; Linux does both.
TEST(FileSystem, AHeldFileIsDeletedOrMovedOnlyOnLinux) {
  const test::TempDir dir;
  const auto path = dir.write("held", "x").u16string();
  const platform::SharedFile held =
      platform::SharedFile::open(path, platform::FileSharing::Shared, platform::FileCreation::OpenExisting);
  ASSERT_TRUE(held);
  const std::u16string moved = (dir.path() / "moved").u16string();
  EXPECT_EQ(platform::moveFile(path, moved), !test::onWindows());
  EXPECT_EQ(platform::deleteFile(test::onWindows() ? path : moved), !test::onWindows());
}

TEST(Directory, ListsEveryEntryButTheDotsAndTellsFolders) {
  const test::TempDir dir;
  dir.write("plain", "");
  dir.write(".hidden", "");
  makeFile(dir, u"\u00fc \u00f1", "");
  dir.write("inner/file", "");
  std::filesystem::create_directory(dir.path() / "empty");

  auto entries = platform::listDirectory(dir.wide());
  ASSERT_TRUE(entries);
  std::sort(entries->begin(), entries->end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  std::vector<std::pair<std::u16string, bool>> seen;
  for (const auto& entry : *entries) seen.emplace_back(entry.name, entry.isDirectory);
  const std::vector<std::pair<std::u16string, bool>> expected = {
      {u".hidden", false}, {u"empty", true}, {u"inner", true}, {u"plain", false}, {u"\u00fc \u00f1", false}};
  EXPECT_EQ(seen, expected);

  const auto empty = platform::listDirectory((dir.path() / "empty").u16string());
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
  EXPECT_FALSE(platform::listDirectory((dir.path() / "missing").u16string()));
  EXPECT_FALSE(platform::listDirectory((dir.path() / "plain").u16string())) << "a file";
}

TEST(MappedMemory, GivesZeroedPagesOfItsOwnAndWipesSecrets) {
  EXPECT_FALSE(platform::MappedMemory::allocate(0));
  platform::MappedMemory memory = platform::MappedMemory::allocate(100000);
  ASSERT_TRUE(memory);
  EXPECT_EQ(memory.size(), 100000u);
  EXPECT_TRUE(
      std::all_of(memory.data(), memory.data() + memory.size(), [](unsigned char b) { return b == 0; }));
  std::memset(memory.data(), 0xAB, memory.size());
  platform::MappedMemory moved = std::move(memory);
  EXPECT_FALSE(memory);  // NOLINT(bugprone-use-after-move): the moved-from handle is empty
  EXPECT_EQ(moved.data()[99999], 0xAB);
  moved.unmap();
  EXPECT_FALSE(moved);

  char secret[] = "a secret";
  platform::wipe(secret, sizeof secret);
  EXPECT_TRUE(std::all_of(std::begin(secret), std::end(secret), [](char c) { return c == 0; }));
}

// The page Windows calls 1252, and the layer's own table on Linux: no best-fit likeness ("a" for "a with
// macron"), and one replacement per character it lacks, whether one unit or a pair or half of one.
TEST(AnsiCodePage, MapsWindows1252AndReplacesEachCharacterItLacksOnce) {
  if (test::ansiCodePage() != 1252)
    GTEST_SKIP() << "the system's ANSI code page is " << test::ansiCodePage() << ", not Windows-1252";
  struct Case {
    std::u16string text;
    std::string expected;
  };
  const Case cases[] = {
      {u"plain.log", "plain.log"},
      {u"caf\u00e9 \u00ff", "caf\xe9 \xff"},
      {u"\u20ac\u2122\u0178", "\x80\x99\x9f"},
      {u"\u0101", "_"},
      {u"a\U0001F600b", "a_b"},
      {std::u16string(u"x") + char16_t{0xD800} + u"y" + char16_t{0xDC00}, "x_y_"},
      {u"\u4e2d", "_"},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::toAnsiCodePage(c.text), c.expected);
}

}  // namespace
}  // namespace vindral
