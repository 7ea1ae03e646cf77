// Archives made for the tests from sources written for them.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/TestSupport.h"
#include "ziparchive/ZipArchive.h"

namespace vindral::test {

inline constexpr const char* kPassword = "a development password";

struct Source {
  std::u16string entryName;
  std::string extractedName;  // where a reader puts it
  std::string content;
};

/// Writes each source under dir/sources and archives them all; every call must succeed.
inline std::filesystem::path makeArchive(const TempDir& dir, const std::string& name, const char* password,
                                         const std::vector<Source>& sources) {
  const std::filesystem::path archive = dir.path() / name;
  zip::ZipHandle* handle = zip::zipCreate(archive.u16string(), password);
  EXPECT_NE(handle, nullptr);
  if (handle == nullptr) return archive;
  for (size_t i = 0; i < sources.size(); ++i) {
    const auto source = dir.write("sources/" + name + "." + std::to_string(i), sources[i].content);
    EXPECT_EQ(zip::zipAddFile(handle, sources[i].entryName.c_str(), source.u16string().c_str()), zip::kZipOk)
        << sources[i].extractedName;
  }
  EXPECT_EQ(zip::zipClose(handle), zip::kZipOk);
  return archive;
}

}  // namespace vindral::test
