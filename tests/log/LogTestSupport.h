// Helpers of the log tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "log/LogPlace.h"
#include "platform/module.h"
#include "platform/process.h"
#include "platform/shared_file.h"
#include "platform/text.h"
#include "support/TestSupport.h"
#include "support/TestSystem.h"

namespace vindral::test {

/// The little-endian 64-bit number at `at`.
inline uint64_t read64(const unsigned char* at) {
  uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = (value << 8) | at[i];
  return value;
}

/// The whole content of a file; empty when it cannot be read.
inline std::string readText(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  if (file) text << file.rdbuf();
  return text.str();
}

/// `prefix`, the decimal `number`, then `suffix`. (Built by hand: GCC 12 warns falsely about operator+.)
inline std::string numbered(const char* prefix, uint64_t number, const std::string& suffix = std::string()) {
  char text[64];
  std::snprintf(text, sizeof text, "%s%llu", prefix, static_cast<unsigned long long>(number));
  std::string result(text);
  result.append(suffix);
  return result;
}

/// `path` with every backslash turned into a slash, as the log names its folders on every system.
inline std::u16string forwardSlashes(std::u16string path) {
  for (char16_t& c : path)
    if (c == u'\\') c = u'/';
  return path;
}

/// A log folder with its settings file in a fresh temporary folder, and the place of a process of category
/// `category` over it. Its cleaner lock is its own, so that tests running at once do not share it.
struct LogFolder {
  explicit LogFolder(const std::string& settings = "mindisksize=0\n", std::u16string category = u"scan") {
    dir.write("log/config", settings);
    inputs = {forwardSlashes((dir.path() / "log").u16string()), std::move(category), u"proc", u"4312"};
    inputs.cleanerLock = "test_" + dir.path().filename().string();
    place = std::make_unique<QelLogPlace>(inputs);
  }
  /// Makes the place see disks and the process's memory through these (before anything uses the place).
  void standIn(decltype(QelLogPlace::Inputs::diskSpace) diskSpace,
               decltype(QelLogPlace::Inputs::residentBytes) residentBytes = platform::residentBytes) {
    inputs.diskSpace = std::move(diskSpace);
    inputs.residentBytes = std::move(residentBytes);
    place = std::make_unique<QelLogPlace>(inputs);
  }
  std::filesystem::path log() const { return dir.path() / "log"; }
  /// The files of one category folder, in name order.
  std::vector<std::filesystem::path> files(const std::string& category = "scan") const {
    std::vector<std::filesystem::path> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(log() / category, error))
      found.push_back(entry.path());
    std::sort(found.begin(), found.end());
    return found;
  }
  /// Keeps every cleaner of this folder from working while the result lives.
  platform::NamedLock holdCleaner() const { return platform::NamedLock::tryAcquire(place->cleanerLock()); }

  TempDir dir;
  QelLogPlace::Inputs inputs;
  std::unique_ptr<QelLogPlace> place;
};

/// A disk of `totalMiB` with `freeMiB` free.
inline platform::DiskSpace diskOf(uint64_t totalMiB, uint64_t freeMiB) {
  return {totalMiB * 1048576, freeMiB * 1048576};
}

/// Loads the stand-in telemetry module that is built beside the tests; its function that takes the events
/// recorded so far, one line each, or null when it cannot be loaded.
inline const char* (*loadStandInTelemetry())() {
  const std::u16string own = platform::ownModulePath();
  const std::string folder = platform::utf16ToUtf8(own.substr(0, own.find_last_of(u"/\\")));
  platform::Module module =
      platform::Module::load(platform::utf8ToUtf16(folder + "/" + test::moduleFile("zoravoz")));
  if (!module) return nullptr;
  const auto take = reinterpret_cast<const char* (*)()>(module.symbol("standInTelemetryTake"));
  module.keep();  // loaded for the rest of the process
  return take;
}
/// Loaded as the test program starts: the process looks for the telemetry module once, at its first event.
inline const auto standInTelemetryTake = loadStandInTelemetry();

/// The stand-in telemetry's function that takes the events recorded so far, with nothing recorded now; null
/// when the module could not be loaded.
inline const char* (*standInTelemetry())() {
  if (standInTelemetryTake) standInTelemetryTake();
  return standInTelemetryTake;
}

}  // namespace vindral::test
