// The log archives read back by the ordinary unzip of the build machine.
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "LogTestSupport.h"
#include "log/LogCompress.h"

namespace vindral {
namespace {

namespace fs = std::filesystem;
using test::LogFolder;

/// What the ordinary `unzip` prints for `entry` of `archive` under the build's archive password.
std::string unzipEntry(const fs::path& archive, const std::string& entry) {
  // Written through a stream: GCC 12 warns falsely about operator+ on these strings when it optimises.
  std::ostringstream text;
  text << VINDRAL_TEST_UNZIP << " -P '" << VINDRAL_TEST_ARCHIVE_PASSWORD << "' -p '" << archive.string()
       << "' '" << entry << "' 2>/dev/null";
  const std::string command = text.str();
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
  std::string content(100004, 'r');
  content.replace(0, 4, "QL20");
  const fs::path log = folder.dir.write("log/scan/202612301000_proc_1.qlog", content);
  const std::u16string archive = compressLog(*folder.place, log.u16string());
  ASSERT_EQ(fs::path(archive), folder.log() / "scan" / "202612301000_proc_1.qlogz");
  EXPECT_FALSE(fs::exists(log));
  EXPECT_FALSE(fs::exists(log.string() + ".tmp"));
  EXPECT_FALSE(fs::exists(fs::path(archive).string() + ".tmpz"));
  EXPECT_EQ(unzipEntry(archive, "202612301000_proc_1"), content);
  EXPECT_EQ(buildArchivePassword(), VINDRAL_TEST_ARCHIVE_PASSWORD);
}

}  // namespace
}  // namespace vindral
