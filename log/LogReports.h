// Telemetry reports of the log system: the result of each clean and of each rescan, and two kinds of error.
// They go to the suite's telemetry module only when the host has loaded it; the log system never loads it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vindral {

class QelLogPlace;

/// The telemetry module's export: event name, parallel key and value arrays, their count, 0, 0, sampling.
using QelPostEventFunction = bool (*)(const char16_t* event, const char16_t* const* keys,
                                      const char16_t* const* values, int32_t count, int32_t, int32_t,
                                      int32_t sampling);

inline constexpr char16_t kTelemetryModule[] = u"zoravoz";
inline constexpr char kTelemetryExport[] = "_zoravoz_ruvinfo_postGeneralEvent";

/// The export of the telemetry module if the process has loaded it now; null otherwise. Never loads it.
QelPostEventFunction findTelemetry();

using QelEventPairs = std::vector<std::pair<std::u16string, std::u16string>>;

/// Sends an event: the pairs in key order, then ("pb", sampling). False without `post`, pairs or a positive
/// sampling value; else the export's answer.
bool postEventTo(QelPostEventFunction post, const std::u16string& event, QelEventPairs pairs,
                 int64_t sampling);

/// The process's sending step: the export is looked up once, at the first event with a positive sampling
/// value.
bool postEvent(const std::u16string& event, QelEventPairs pairs, int64_t sampling);

/// The error kinds of "public_qellog_error".
inline constexpr int kReportNoBlock = 5;
inline constexpr int kReportCompressionFailed = 3;

/// The events, each with the sampling value of `place`'s settings now; `post` null means the process's.
bool reportClean(const QelLogPlace& place, uint64_t diskTotalMiB, uint64_t diskFreeMiB, uint64_t countedKiB,
                 uint64_t archiveCount, uint64_t deletedKiB, uint64_t deletedCount,
                 QelPostEventFunction post = nullptr);
bool reportError(const QelLogPlace& place, const std::u16string& name, int err, int code,
                 QelPostEventFunction post = nullptr);
struct QelIndexScan {
  uint64_t diskTotalMiB, diskFreeMiB, foundKiB;
  int32_t foundCount, archives, pendingLogs, tmp, unknown, seconds;
};
bool reportIndexScan(const QelLogPlace& place, const QelIndexScan& scan, QelPostEventFunction post = nullptr);

}  // namespace vindral
