// What of the graph's file lookups only a POSIX file system can arrange: symbolic links, a file name that is
// not UTF-8, and the program's own path in /proc.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "graph/Files.h"
#include "graph/ModelManager.h"
#include "support/TestSupport.h"

namespace vindral {
namespace {

TEST(ListFilesBySuffix, ListsSymbolicLinksToFilesAndLeavesOutLinkedFoldersAndNamesThatAreNotUtf8) {
  const test::TempDir dir;
  dir.write("model.bin", "x");
  dir.write("sub/inner.txt", "x");
  std::filesystem::create_directory_symlink(dir.path() / "sub", dir.path() / "linkdir");
  std::filesystem::create_symlink(dir.path() / "model.bin", dir.path() / "linkfile");
  const std::string invalid = dir.path().string() + "/bad\xFF";
  std::FILE* file = std::fopen(invalid.c_str(), "w");
  ASSERT_NE(file, nullptr);
  std::fclose(file);

  const auto files = listFilesBySuffix(dir.wide(), {});
  std::vector<std::string> names;
  for (const auto& [name, path] : files) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"linkfile", "model.bin"}));
}

TEST(GetModuleFolder, IsTheFolderOfTheRunningProgram) {
  const auto exe = std::filesystem::canonical("/proc/self/exe").parent_path();
  EXPECT_EQ(std::filesystem::path(getModuleFolder()), exe);
}

}  // namespace
}  // namespace vindral
