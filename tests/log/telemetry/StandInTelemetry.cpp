// A stand-in for the suite's telemetry module: it records every event it is sent, for the tests to read.
#include <cstdint>
#include <mutex>
#include <string>

#include "platform/text.h"

namespace {
std::mutex eventsMutex;
std::string events;
}  // namespace

/// Records "event count zero zero sampling: key=value key=value ...", one line per event.
extern "C" __attribute__((visibility("default"))) bool _zoravoz_ruvinfo_postGeneralEvent(
    const char16_t* event, const char16_t* const* keys, const char16_t* const* values, int32_t count,
    int32_t first, int32_t second, int32_t sampling) {
  using vindral::platform::utf16ToUtf8;
  std::string line = utf16ToUtf8(event);
  line += ' ' + std::to_string(count) + ' ' + std::to_string(first) + ' ' + std::to_string(second) + ' ' +
          std::to_string(sampling) + ':';
  for (int32_t i = 0; i < count; ++i) line += ' ' + utf16ToUtf8(keys[i]) + '=' + utf16ToUtf8(values[i]);
  const std::lock_guard lock(eventsMutex);
  events += line + '\n';
  return true;
}

/// The events recorded since the last call.
extern "C" __attribute__((visibility("default"))) const char* standInTelemetryTake() {
  static std::string taken;
  const std::lock_guard lock(eventsMutex);
  taken.swap(events);
  events.clear();
  return taken.c_str();
}
