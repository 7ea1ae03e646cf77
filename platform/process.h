// Facts about the running process and thread, and the local clock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vindral::platform {

/// The system's id of the process. Thread-safe.
uint32_t currentProcessId();

/// The system's id of the calling thread (not a library thread handle). Thread-safe.
uint64_t currentThreadId();

/// The bytes of the process's memory that are resident now; nothing when the system does not say.
std::optional<uint64_t> residentBytes();

/// Whether, at the end of the process, the system ends every other thread before the exit handlers of this
/// code run: so for a Windows library, whose handlers run after that, under the loader's lock. A lock that
/// another thread held may then never be given back, and a thread waited for never answers. False where
/// exit handlers run while the other threads still do (elsewhere, and for code in a Windows program itself).
bool exitEndsOtherThreadsFirst();

/// Broken-down local time with milliseconds.
struct LocalTime {
  int year;   ///< e.g. 2026
  int month;  ///< 1 to 12
  int day;
  int hour;
  int minute;
  int second;
  int millisecond;
};

/// The local time now. Thread-safe.
LocalTime localTimeNow();

/// `seconds` since 1970 as local time (milliseconds 0). Thread-safe.
LocalTime localTimeAt(int64_t seconds);

/// Writes one line of text to the debugger output. Thread-safe; lines of up to 4096 bytes are never
/// interleaved with other writers.
/// Windows: the system's debugger channel, the line and its line feed in one call; the call waits while an
/// attached debugger, or a listener of the channel, takes the text, and text after a zero unit is left out.
/// Elsewhere: standard error, as UTF-8; never blocks: when the output cannot take the text at once, it is
/// dropped.
void debugOutput(std::u16string_view text);

}  // namespace vindral::platform
