// What the contract tests of the platform layer need from the system itself: which one it is, its ANSI code
// page, and child processes of the test program (a test starts a role of its own in another process, waits
// until the role has done its part, and ends the process as a crash would).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vindral::test {

/// Whether the tests run on Windows, where the layer's contract differs in the places its headers name.
bool onWindows();
/// The number of the system's ANSI code page (1252 on Linux, whose layer has that one only).
unsigned ansiCodePage();

/// What a child process does: it gets the argument of ChildProcess::start, and what it returns is the
/// process's exit code.
using ChildRole = int (*)(const std::string& argument);

/// Makes `role` known under `name` to the child processes; a static object beside the role.
struct ChildRoleRegistration {
  ChildRoleRegistration(const char* name, ChildRole role);
};

/// Tells the test that started this process that the role has done its part.
void signalReady();
/// Keeps the role's process as it is until the test ends it.
[[noreturn]] void waitToBeEnded();

/// A process of this test program running one role, its output discarded. Ended on destruction.
class ChildProcess {
 public:
  /// Starts `role` with `argument`; `environment` changes the child's environment ("NAME=value" sets a
  /// variable, "NAME" removes it). An unstarted object (false) when the system refuses.
  static ChildProcess start(const std::string& role, const std::string& argument,
                            const std::vector<std::string>& environment = {});

  ChildProcess() = default;
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  explicit operator bool() const { return m_process >= 0; }
  /// Waits until the role has signalled, for at most `seconds`; false when it did not, or ended first.
  bool waitUntilReady(int seconds = 20);
  /// Ends the process at once, without its own clean-up, and waits until it has ended.
  void kill();
  /// Waits until the process ends by itself: its exit code, -1 when it did not exit normally.
  int wait();

 private:
  intptr_t m_process = -1;  ///< the system's process (an id on Linux, a handle on Windows)
  std::string m_readyFile;
};

namespace child {
/// The system's part: starts this program with `environment` changed as ChildProcess::start describes; the
/// process, or -1.
intptr_t startSelf(const std::vector<std::string>& environment);
/// Whether the process has ended (without waiting).
bool hasEnded(intptr_t process);
void kill(intptr_t process);
/// Waits for the end: the exit code, -1 when the process did not exit normally. Forgets the process.
int wait(intptr_t process);
}  // namespace child

}  // namespace vindral::test
