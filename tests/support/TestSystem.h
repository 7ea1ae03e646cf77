// What the tests need of the operating system beyond the platform layer's headers, one source per system
// (posix/, win32/): setting environment variables and naming modules.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

namespace vindral::test {

/// Sets the process's environment variable `name` to `value`, or removes it when there is none. The C
/// library's copy and the system's change together, so code that reads either sees the value.
void setVariable(const char* name, const std::optional<std::string>& value);

/// The file name of the module called `name` on this system: libNAME.so or NAME.dll.
std::string moduleFile(const std::string& name);
/// The file name of the program called `name` on this system: NAME or NAME.exe.
std::string executableFile(const std::string& name);

/// The system's own id of the calling thread, asked of the system directly (on Linux the main thread's is
/// the process id).
uint64_t systemThreadId();

/// The first `bytes` bytes of the named memory `name`, read as another process would find it by its name
/// (POSIX shared memory "/NAME", Windows' mapping "Local\NAME"); nothing when no such memory opens.
std::optional<std::string> readNamedMemory(const std::string& name, size_t bytes);

/// `at` broken down in the local time zone, by the C library's own thread-safe conversion.
std::tm localTimeOf(std::time_t at);

}  // namespace vindral::test
