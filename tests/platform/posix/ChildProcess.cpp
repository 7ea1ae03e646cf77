// The system's part on Linux: child processes are this program again, through posix_spawn.
#include "../ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace vindral::test {

unsigned ansiCodePage() {
  return 1252;
}

bool onWindows() {
  return false;
}

namespace child {

intptr_t startSelf(const std::vector<std::string>& environment) {
  std::vector<std::string> variables;
  for (char** entry = environ; *entry != nullptr; ++entry) variables.emplace_back(*entry);
  for (const std::string& change : environment) {
    const std::string name = change.substr(0, change.find('='));
    std::erase_if(variables,
                  [&name](const std::string& v) { return v.compare(0, name.size() + 1, name + "=") == 0; });
    if (change.size() > name.size()) variables.push_back(change);
  }
  std::vector<char*> envp;
  for (std::string& v : variables) envp.push_back(v.data());
  envp.push_back(nullptr);
  char self[] = "/proc/self/exe";
  char* argv[] = {self, nullptr};

  posix_spawn_file_actions_t actions;
  if (::posix_spawn_file_actions_init(&actions) != 0) return -1;
  ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int result = ::posix_spawn(&pid, self, &actions, nullptr, argv, envp.data());
  ::posix_spawn_file_actions_destroy(&actions);
  return result == 0 ? pid : -1;
}

bool hasEnded(intptr_t process) {
  siginfo_t info{};
  return ::waitid(P_PID, static_cast<id_t>(process), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid != 0;
}

void kill(intptr_t process) {
  ::kill(static_cast<pid_t>(process), SIGKILL);
}

int wait(intptr_t process) {
  int status = 0;
  while (::waitpid(static_cast<pid_t>(process), &status, 0) < 0)
    if (errno != EINTR) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace child

}  // namespace vindral::test
