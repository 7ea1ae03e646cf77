#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <ctime>
#include <memory>

#include "platform/text.h"

namespace vindral::platform {

uint32_t currentProcessId() {
  return static_cast<uint32_t>(::getpid());
}

uint64_t currentThreadId() {
  // Asked once per thread: a system call costs more than formatting a whole log record.
  thread_local const auto id = static_cast<uint64_t>(::gettid());
  return id;
}

std::optional<uint64_t> residentBytes() {
  const std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen("/proc/self/statm", "re"), std::fclose);
  if (!file) return std::nullopt;
  unsigned long long total = 0;
  unsigned long long resident = 0;
  if (std::fscanf(file.get(), "%llu %llu", &total, &resident) != 2) return std::nullopt;
  const long page = ::sysconf(_SC_PAGESIZE);
  if (page <= 0) return std::nullopt;
  return static_cast<uint64_t>(resident) * static_cast<uint64_t>(page);
}

// exit() runs the handlers on the exiting thread while the others go on.
bool exitEndsOtherThreadsFirst() {
  return false;
}

namespace {
LocalTime broken(time_t seconds, int millisecond) {
  struct tm parts {};
  ::localtime_r(&seconds, &parts);
  return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour,
          parts.tm_min,         parts.tm_sec,     millisecond};
}
}  // namespace

LocalTime localTimeNow() {
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  // The local time of a second is worked out once per thread, since the zone rules take a process-wide lock:
  // a day's or the zone's change falls on a second's start, and a zone the host sets anew reaches the records
  // within a second.
  thread_local time_t cachedSecond = -1;
  thread_local LocalTime cached{};
  if (now.tv_sec != cachedSecond) {
    cached = broken(now.tv_sec, 0);
    cachedSecond = now.tv_sec;
  }
  LocalTime local = cached;
  local.millisecond = static_cast<int>(now.tv_nsec / 1000000);
  return local;
}

LocalTime localTimeAt(int64_t seconds) {
  return broken(static_cast<time_t>(seconds), 0);
}

namespace {

/// Writes `line` to `descriptor` once; a reader that has gone raises no signal in the host.
void writeQuietly(int descriptor, const std::string& line) {
  sigset_t pipeSignal;
  sigset_t saved;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  if (::pthread_sigmask(SIG_BLOCK, &pipeSignal, &saved) != 0) return;
  sigset_t pending;
  sigemptyset(&pending);
  // With a broken-pipe signal already waiting, one this write raised could not be told from it and taken
  // back: the line is dropped rather than have the host's handler run once more than the host caused.
  if (::sigpending(&pending) != 0 || sigismember(&pending, SIGPIPE) == 1) {
    ::pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    return;
  }
  ssize_t written;
  while ((written = ::write(descriptor, line.data(), line.size())) < 0 && errno == EINTR) {
  }
  if (written < 0 && errno == EPIPE) {
    // The signal this write raised is taken back before the mask is restored.
    const struct timespec now {};
    while (::sigtimedwait(&pipeSignal, nullptr, &now) < 0 && errno == EINTR) {
    }
  }
  ::pthread_sigmask(SIG_SETMASK, &saved, nullptr);
}

}  // namespace

void debugOutput(std::u16string_view text) {
  std::string line = utf16ToUtf8(text);
  if (line.size() >= PIPE_BUF) {
    // Cut at the start of a character, not inside one.
    size_t end = PIPE_BUF - 1;
    while (end > 0 && (static_cast<unsigned char>(line[end]) & 0xC0) == 0x80) --end;
    line.resize(end);
  }
  line += '\n';
  // Standard error is the host's: its blocking mode is left alone. A pipe gets a non-blocking description of
  // its own, so that a full pipe, or one filled by another writer at the same moment, drops the line.
  struct stat info {};
  if (::fstat(STDERR_FILENO, &info) != 0) return;
  if (S_ISSOCK(info.st_mode)) {
    while (::send(STDERR_FILENO, line.data(), line.size(), MSG_DONTWAIT | MSG_NOSIGNAL) < 0 &&
           errno == EINTR) {
    }
    return;
  }
  if (S_ISFIFO(info.st_mode)) {
    const int pipe = ::open("/proc/self/fd/2", O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (pipe >= 0) {
      // Standard error may have been replaced meanwhile: only the pipe that was looked at is written.
      struct stat opened {};
      if (::fstat(pipe, &opened) == 0 && opened.st_dev == info.st_dev && opened.st_ino == info.st_ino)
        writeQuietly(pipe, line);
      ::close(pipe);
      return;
    }
    if (errno == ENXIO) return;  // nobody reads
  }
  // A file or terminal, or a pipe that cannot be opened again: written when it polls writable, which takes a
  // line of up to one page without blocking.
  struct pollfd output {
    STDERR_FILENO, POLLOUT, 0
  };
  if (::poll(&output, 1, 0) != 1 || (output.revents & POLLOUT) == 0 || (output.revents & POLLERR) != 0)
    return;
  writeQuietly(STDERR_FILENO, line);
}

}  // namespace vindral::platform
