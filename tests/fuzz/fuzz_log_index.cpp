// The log's shared files as another process may have left them: the counters (logdata) and the indexes of
// pending logs and of archives, read by one run of the cleaner over a log folder with a few logs in it. No
// file outside the log folder may go, and each index line that reads as an entry reads the same once written
// back.
//
// Input: logdata's 96 bytes (fewer: a shorter file), then the pending index, a zero byte, and the archive
// index.
#include <filesystem>
#include <string>

#include "FuzzSupport.h"
#include "log/LogCleaner.h"
#include "log/LogPlace.h"
#include "log/LogStorage.h"

namespace {

using vindral::fuzz::check;
namespace fs = std::filesystem;

constexpr uint64_t kMiB = 1048576;

void checkLines(const vindral::QelLogPlace& place, std::string_view text) {
  const std::u16string folder = place.logFolder() + u'/';
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    if (const auto entry = vindral::parseIndexLine(place, text.substr(start, end - start))) {
      check(entry->path.compare(0, folder.size(), folder) == 0, "an entry lies in the log folder");
      const auto line = vindral::formatIndexLine(*entry);
      check(line.has_value() && line->back() == '\n', "an entry read from a line has a line");
      const auto again = vindral::parseIndexLine(place, std::string_view(*line).substr(0, line->size() - 1));
      check(again && again->path == entry->path && again->categoryFolder == entry->categoryFolder &&
                again->size == entry->size,
            "an entry written back reads the same");
    }
    start = end + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(bytes), size);
  const std::string_view logData = input.substr(0, vindral::QelLogData::kSize);
  const std::string_view indexes = input.substr(logData.size());
  const size_t zero = indexes.find('\0');
  const std::string_view pending = indexes.substr(0, zero);
  const std::string_view archives =
      zero == std::string_view::npos ? std::string_view() : indexes.substr(zero + 1);

  const fs::path& root = vindral::fuzz::scratchFolder();
  fs::remove_all(root / "log");
  // Small limits, so that the cleaner deletes archives by count and by size.
  const std::pair<const char*, std::string_view> files[] = {
      {"log/config", "maxhistorycount=2\nmaxhistorysize=1\nmindisksize=0\n"},
      {"log/logdata", logData},
      {"log/qlogindex", pending},
      {"log/logindex", archives},
      {"log/scan/20240101000000_a_1.qlog", "QL20 not a log"},
      {"log/scan/20240101000000_b_1.qlogz", "old archive"},
      {"log/ocr/20230101000000_c_2.qlogz", "older archive"},
      {"outside/keep.qlogz", "not the log's"},
  };
  for (const auto& [name, content] : files)
    if (!vindral::fuzz::writeScratch(name, content)) return vindral::fuzz::kSkipped;
  const fs::path outside = root / "outside/keep.qlogz";
  vindral::QelLogPlace::Inputs inputs{vindral::platform::utf8ToUtf16((root / "log").string()), u"scan",
                                      u"fuzz", u"1"};
  inputs.cleanerLock = "fuzz_" + root.filename().string();
  inputs.diskSpace = [](std::u16string_view) {
    return std::optional<vindral::platform::DiskSpace>({kMiB * 1000 * 1024, kMiB * 500 * 1024});
  };
  inputs.residentBytes = [] { return std::optional<uint64_t>(kMiB); };
  vindral::QelLogPlace place(inputs);
  checkLines(place, pending);
  checkLines(place, archives);
  {
    vindral::QelLogCleaner cleaner(place, nullptr);
    cleaner.run();
  }
  check(fs::exists(outside), "nothing outside the log folder is deleted");
  vindral::QelLogData data;
  if (vindral::readLogData(place, data, std::chrono::milliseconds(0)) == vindral::QelLogDataRead::Read)
    check(data.pending >= 0 && data.archives >= 0 && data.countedBytes >= 0, "the counters never go below 0");
  return 0;
}
