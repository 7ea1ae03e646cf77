// The log's settings text: any bytes read as settings, every key asked for as text and as a number (checked
// against strtoll's reading of the same value), and the same bytes as a log folder's settings file.
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <string>

#include "FuzzSupport.h"
#include "log/LogPlace.h"
#include "log/LogSettings.h"

namespace {

using vindral::fuzz::check;

/// The value's number as the settings define it, through strtoll: saturated when huge, the fallback when
/// negative.
int64_t referenceNumber(const std::string& value, int64_t fallback) {
  size_t at = 0;
  while (at < value.size() && (value[at] == ' ' || value[at] == '\t')) ++at;
  std::string number;
  if (at < value.size() && (value[at] == '+' || value[at] == '-')) number += value[at++];
  while (at < value.size() && value[at] >= '0' && value[at] <= '9') number += value[at++];
  if (number.empty() || number.back() < '0' || number.back() > '9') return 0;
  errno = 0;
  const long long parsed = std::strtoll(number.c_str(), nullptr, 10);
  if (number[0] == '-') return parsed == 0 ? 0 : fallback;
  return errno == ERANGE ? LLONG_MAX : parsed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(bytes), size);
  const vindral::QelLogSettings settings = vindral::QelLogSettings::parse(text);
  (void)settings.level();
  (void)settings.systemMode();

  // Every text before a '=' on a line may be a key: its number agrees with its value's text.
  constexpr int64_t kFallback = -7;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    const std::string_view key = line.substr(0, line.find('='));
    // A key is missing when two different fallbacks both come back.
    const std::string value = settings.get(key, "a");
    const bool missing = value == "a" && settings.get(key, "b") == "b";
    check(settings.number(key, kFallback) == (missing ? kFallback : referenceNumber(value, kFallback)),
          "a number reads as strtoll reads its value");
    start = end + 1;
  }
  // The same text as a log folder's settings file, through the place that reads it and the times and limits
  // computed from it.
  const auto path = vindral::fuzz::writeScratch("log/config", text);
  if (!path) return vindral::fuzz::kSkipped;
  const vindral::QelLogSettings fromFile = vindral::QelLogSettings::read(vindral::fuzz::wide(*path));
  check(fromFile.level() == settings.level() || size > size_t{64} * 1024, "the file reads as its text");
  vindral::QelLogPlace place({vindral::fuzz::wide(path->parent_path()), u"scan", u"fuzz", u"1"});
  check(place.settings().cleanTime() == fromFile.cleanTime(), "the place reads the settings file");
  const int64_t before =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  check(place.computeNextCleanTime() >= before, "the next clean is never in the past");
  return 0;
}
