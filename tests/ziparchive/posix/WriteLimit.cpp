// Linux limits a process's files with RLIMIT_FSIZE: the child sets it on itself and hands its codes back
// through a pipe.
#include "../WriteLimit.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <limits>

namespace vindral::test {

std::string whyWritesCannotBeLimited() {
  return {};
}

std::vector<int> withWriteLimit(uint64_t limit, const std::function<std::vector<int>()>& write) {
  int results[2] = {-1, -1};
  if (pipe(results) != 0) return {};
  const pid_t child = fork();
  if (child < 0) {
    close(results[0]);
    close(results[1]);
    return {};
  }
  if (child == 0) {
    close(results[0]);
    std::signal(SIGXFSZ, SIG_IGN);  // a write beyond the limit then fails instead of ending the process
    const rlim_t bytes = limit == std::numeric_limits<uint64_t>::max() ? RLIM_INFINITY : limit;
    const rlimit fileSize{bytes, bytes};
    setrlimit(RLIMIT_FSIZE, &fileSize);
    const std::vector<int> codes = write();
    const auto size = static_cast<ssize_t>(codes.size() * sizeof(int));
    _exit(::write(results[1], codes.data(), codes.size() * sizeof(int)) == size ? 0 : 1);
  }
  close(results[1]);
  std::vector<int> codes;
  int buffer[64];
  ssize_t got = 0;
  while ((got = read(results[0], buffer, sizeof buffer)) > 0)
    codes.insert(codes.end(), buffer, buffer + got / static_cast<ssize_t>(sizeof(int)));
  close(results[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  return codes;
}

}  // namespace vindral::test
