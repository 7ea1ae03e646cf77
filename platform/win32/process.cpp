#include "platform/process.h"

#include "platform/win32/windows.h"

#include <psapi.h>

namespace vindral::platform {

uint32_t currentProcessId() {
  return static_cast<uint32_t>(::GetCurrentProcessId());
}

uint64_t currentThreadId() {
  return static_cast<uint64_t>(::GetCurrentThreadId());
}

std::optional<uint64_t> residentBytes() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  if (!::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters)) return std::nullopt;
  return static_cast<uint64_t>(counters.WorkingSetSize);
}

// A program's exit handlers run in exit(), before ExitProcess ends the other threads; a library's run when
// it is detached, after that.
bool exitEndsOtherThreadsFirst() {
  static const bool ended = [] {
    static const int anchor = 0;
    HMODULE own = nullptr;
    if (!::GetModuleHandleExW(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            reinterpret_cast<LPCWSTR>(&anchor), &own))
      return true;  // unknown: the careful answer
    return own != ::GetModuleHandleW(nullptr);
  }();
  return ended;
}

namespace {

LocalTime broken(const SYSTEMTIME& time) {
  return {time.wYear, time.wMonth, time.wDay, time.wHour, time.wMinute, time.wSecond, time.wMilliseconds};
}

// Between the system's file-time origin (1601) and 1970, in 100-nanosecond units.
constexpr int64_t kUnixEpochInFileTime = 116444736000000000;
constexpr int64_t kFileTimeUnitsPerSecond = 10000000;

}  // namespace

LocalTime localTimeNow() {
  SYSTEMTIME now{};
  ::GetLocalTime(&now);
  return broken(now);
}

// The zone's rules for that date, summer time included, not the offset in force now.
LocalTime localTimeAt(int64_t seconds) {
  if (seconds < -kUnixEpochInFileTime / kFileTimeUnitsPerSecond ||
      seconds > (INT64_MAX - kUnixEpochInFileTime) / kFileTimeUnitsPerSecond)
    return {};
  const auto units = static_cast<uint64_t>(seconds * kFileTimeUnitsPerSecond + kUnixEpochInFileTime);
  FILETIME file{static_cast<DWORD>(units), static_cast<DWORD>(units >> 32)};
  SYSTEMTIME universal{};
  SYSTEMTIME local{};
  if (!::FileTimeToSystemTime(&file, &universal) ||
      !::SystemTimeToTzSpecificLocalTime(nullptr, &universal, &local))
    return {};
  local.wMilliseconds = 0;
  return broken(local);
}

// One call with the line feed in it, so that a listener never sees the line and its end apart. The call
// waits while a debugger, or a listener of the system's debugger channel, takes the text.
void debugOutput(std::u16string_view text) {
  std::wstring line = win32::wide(text);
  // A zero unit would end the text early; the system's call takes it up to there only.
  line = line.substr(0, line.find(L'\0'));
  line += L'\n';
  ::OutputDebugStringW(line.c_str());
}

}  // namespace vindral::platform
