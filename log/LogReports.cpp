#include "log/LogReports.h"

#include <algorithm>
#include <mutex>

#include "log/LogPlace.h"
#include "platform/module.h"
#include "platform/text.h"

namespace vindral {

namespace {

std::u16string decimal(int64_t value) {
  return platform::utf8ToUtf16(std::to_string(value));
}
std::u16string decimal(uint64_t value) {
  return platform::utf8ToUtf16(std::to_string(value));
}

bool send(const QelLogPlace& place, QelPostEventFunction post, const char16_t* event, QelEventPairs pairs) {
  const int64_t sampling = place.settings().report();
  return post ? postEventTo(post, event, std::move(pairs), sampling)
              : postEvent(event, std::move(pairs), sampling);
}

}  // namespace

QelPostEventFunction findTelemetry() {
  platform::Module module = platform::Module::findLoaded(platform::moduleFileName(kTelemetryModule));
  if (!module) return nullptr;
  auto* function = reinterpret_cast<QelPostEventFunction>(module.symbol(kTelemetryExport));
  // The reference taken here is kept, so that the function stays valid for the life of the process.
  module.keep();
  return function;
}

bool postEventTo(QelPostEventFunction post, const std::u16string& event, QelEventPairs pairs,
                 int64_t sampling) {
  if (!post || pairs.empty() || sampling <= 0) return false;
  std::sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  const auto clipped = static_cast<int32_t>(std::min<int64_t>(sampling, INT32_MAX));
  pairs.emplace_back(u"pb", decimal(static_cast<int64_t>(clipped)));
  std::vector<const char16_t*> keys;
  std::vector<const char16_t*> values;
  for (const auto& [key, value] : pairs) {
    keys.push_back(key.c_str());
    values.push_back(value.c_str());
  }
  return post(event.c_str(), keys.data(), values.data(), static_cast<int32_t>(keys.size()), 0, 0, clipped);
}

bool postEvent(const std::u16string& event, QelEventPairs pairs, int64_t sampling) {
  if (sampling <= 0 || pairs.empty()) return false;
  static std::once_flag once;
  static QelPostEventFunction post = nullptr;
  std::call_once(once, [] { post = findTelemetry(); });
  return postEventTo(post, event, std::move(pairs), sampling);
}

bool reportClean(const QelLogPlace& place, uint64_t diskTotalMiB, uint64_t diskFreeMiB, uint64_t countedKiB,
                 uint64_t archiveCount, uint64_t deletedKiB, uint64_t deletedCount,
                 QelPostEventFunction post) {
  return send(place, post, u"public_qellog_clean",
              {{u"cleancount", decimal(deletedCount)},
               {u"cleansize", decimal(deletedKiB)},
               {u"diskfree", decimal(diskFreeMiB)},
               {u"disksize", decimal(diskTotalMiB)},
               {u"totalcount", decimal(archiveCount)},
               {u"totalsize", decimal(countedKiB)}});
}

bool reportError(const QelLogPlace& place, const std::u16string& name, int err, int code,
                 QelPostEventFunction post) {
  return send(place, post, u"public_qellog_error",
              {{u"code", decimal(static_cast<int64_t>(code))},
               {u"err", decimal(static_cast<int64_t>(err))},
               {u"name", name}});
}

bool reportIndexScan(const QelLogPlace& place, const QelIndexScan& scan, QelPostEventFunction post) {
  return send(place, post, u"public_qellog_index",
              {{u"diskfree", decimal(scan.diskFreeMiB)},
               {u"disksize", decimal(scan.diskTotalMiB)},
               {u"newcount", decimal(static_cast<int64_t>(scan.foundCount))},
               {u"newsize", decimal(scan.foundKiB)},
               {u"sp", decimal(static_cast<int64_t>(scan.seconds))},
               {u"tmp", decimal(static_cast<int64_t>(scan.tmp))},
               {u"total", decimal(static_cast<int64_t>(scan.archives))},
               {u"unknown", decimal(static_cast<int64_t>(scan.unknown))},
               {u"unzip", decimal(static_cast<int64_t>(scan.pendingLogs))}});
}

}  // namespace vindral
