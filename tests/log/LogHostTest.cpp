/*
 * Runs a separate host process against a throwaway installation and checks what its logging leaves
 * on disk, in shared memory and in its thread list. A HostWorld writes the configuration first,
 * then start() spawns the host with an environment pointing at it, and the tests read the log
 * files back through qlog::readFile. The end of the host is part of what is tested: killed, exited
 * at once, exited with another module loaded first, or ended by closing its input. Each world
 * serves one host, because start() overwrites the pipe ends it keeps.
 */
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "QlogReader.h"
#include "productenv/ProductConfig.h"
#include "support/TestSupport.h"

extern char** environ;

namespace vindral {
namespace {

namespace fs = std::filesystem;

/// An installation whose product configuration says WriteLog (or not), a user whose registry points at it,
/// and a fresh application-data folder; a host process runs in them.
struct HostWorld {
  // Both the key and its value go into product.dat enciphered, while the registry file is plain
  // text whose InstallRoot leads to that folder. The files must be in place before start().
  explicit HostWorld(bool writeLog) {
    std::string product = "[Support]\n";
    product.append(encipherName("WriteLog")).append(" = ").append(encipherName(writeLog ? "true" : "false"));
    dir.write("inst/ostrel6/cfgs/product.dat", product.append("\n"));
    dir.write("config/vindral/registry.ini", "[Software\\Brantelo\\Deskra\\6.0\\Common]\nInstallRoot = sz:" +
                                                 (dir.path() / "inst").string() + "\n");
    fs::create_directories(dir.path() / "data");
  }
  fs::path logFolder() const { return dir.path() / "data" / "Brantelo" / "ostrel6" / "log"; }
  // The error_code overload turns a missing folder into an empty list instead of an exception, so
  // this can be polled before the host has created anything.
  std::vector<fs::path> logs() const {
    std::vector<fs::path> files;
    const fs::path category = logFolder() / "main";
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(category, error)) files.push_back(entry.path());
    return files;
  }

  /// Starts the host, which loads `module` first when one is named; its standard input and output are pipes
  /// held here.
  pid_t start(const char* mode, int count, const char* module = nullptr) {
    int in[2], out[2];
    EXPECT_EQ(::pipe(in), 0);
    EXPECT_EQ(::pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    // The child must not keep the parent's ends. If it held the write end of its own input,
    // closing m_stdin here would never give it an end of file.
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    // This replaces the whole environment, so the host sees neither the configuration nor the data
    // folder of the user who runs the tests.
    std::vector<std::string> env = {"XDG_CONFIG_HOME=" + (dir.path() / "config").string(),
                                    "XDG_DATA_HOME=" + (dir.path() / "data").string(),
                                    "HOME=" + dir.path().string(), "PATH=/usr/bin:/bin"};
    // The pointers lead into the strings of env, which must stay unchanged until posix_spawn has
    // returned.
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string host = VINDRAL_TEST_HOST, library = VINDRAL_TEST_LIBRARY, m = mode, n = std::to_string(count);
    std::string preload = module ? module : "";
    // Without a module the fifth entry is already null and ends the list there, so the host gets
    // three arguments; with one it gets four.
    char* argv[] = {host.data(), library.data(), m.data(), n.data(), module ? preload.data() : nullptr,
                    nullptr};
    pid_t pid = -1;
    EXPECT_EQ(::posix_spawn(&pid, host.c_str(), &actions, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    m_stdin = in[1];
    m_stdout = out[0];
    return pid;
  }
  /// The host's first line of output.
  std::string readLine() const {
    // Reads byte by byte so that nothing after the newline is consumed. End of file also ends the
    // loop, so a host that dies early yields a short line and a failed comparison rather than a
    // hang.
    std::string line;
    char c;
    while (::read(m_stdout, &c, 1) == 1 && c != '\n') line += c;
    return line;
  }
  // Closes the pipes but does not wait for the process; each test reaps its own host with waitpid.
  ~HostWorld() {
    if (m_stdin >= 0) ::close(m_stdin);
    if (m_stdout >= 0) ::close(m_stdout);
  }

  test::TempDir dir;
  int m_stdin = -1;
  int m_stdout = -1;
};

/// Waits until `done` holds, for at most 20 seconds, looking every 10 ms.
template <class Condition>
bool waitFor(Condition done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // The condition is looked at before the deadline, so it is tested at least once even on a
  // stalled machine.
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

size_t recordsIn(const HostWorld& world) {
  const auto logs = world.logs();
  // Two log files count as 0 records, just like none, so a test expecting 300 also fails if they
  // were spread over several files.
  return logs.size() == 1 ? qlog::readFile(logs[0]).records.size() : 0;
}

TEST(LogHost, TheDocumentedCommandPrintsTheLineThatSwitchesLoggingOn) {
  std::string out;
  const std::string command = std::string(VINDRAL_TEST_QLOGREAD).append(" --support-line WriteLog true");
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[256];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
    ::pclose(pipe);
  }
  std::string expected = encipherName("WriteLog");  // (appended: GCC 12 warns falsely about operator+ here)
  expected.append(" = ").append(encipherName("true")).append("\n");
  EXPECT_EQ(out, expected);
}

TEST(LogHost, AKilledHostLeavesItsRecordReadable) {
  HostWorld world(true);
  const pid_t host = world.start("wait", 1);
  ASSERT_EQ(world.readLine(), "logged");
  // The word "logged" is not taken as proof that the record has reached the file, hence the
  // polling before the kill.
  ASSERT_TRUE(waitFor([&] { return recordsIn(world) == 1; }));
  ::kill(host, SIGKILL);
  ::waitpid(host, nullptr, 0);

  const auto logs = world.logs();
  ASSERT_EQ(logs.size(), 1u);
  // A killed process cannot cut its file, so it keeps its full size and the reader has to find
  // where the records end.
  EXPECT_EQ(fs::file_size(logs[0]), 2048000u);
  const qlog::LogFile file = qlog::readFile(logs[0]);
  ASSERT_EQ(file.records.size(), 1u);
  const auto fields = qlog::fields(file.records[0].text);
  ASSERT_EQ(fields.size(), 7u);
  EXPECT_EQ(fields[1], "Error");
  EXPECT_EQ(fields[3], ":0");
  EXPECT_EQ(fields[5], "vindral");
  EXPECT_EQ(fields[6], "path is NULL!");
  EXPECT_NE(fields[4].find("vindral::"), std::string::npos);
}

TEST(LogHost, AHostThatLogsAndExitsAtOnceLosesNoRecord) {
  HostWorld world(true);
  const pid_t host = world.start("exit", 300);
  int status = 0;
  // Nothing is polled here: once the host is reaped its files are final, so a record missing now
  // is lost.
  ASSERT_EQ(::waitpid(host, &status, 0), host);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(recordsIn(world), 300u);
  // The published name is given up at exit. The log object is left alive, and so is its file, at full size.
  const std::string name = "/dev/shm/qellog_" + std::to_string(host);
  EXPECT_FALSE(fs::exists(name));
  ASSERT_EQ(world.logs().size(), 1u);
  EXPECT_EQ(fs::file_size(world.logs()[0]), 2048000u);
  EXPECT_FALSE(qlog::readFile(world.logs()[0]).closed);
}

TEST(LogHost, UnderALeakDetectorTheLogObjectIsDestroyedAtExitAndClosesItsFile) {
  HostWorld world(true);
  // The named module is passed as the host's last argument and loaded first. Mode and count equal
  // those of the test above, so the different ending comes from that module.
  const pid_t host = world.start("exit", 300, VINDRAL_TEST_LEAK_DETECTOR);
  int status = 0;
  ASSERT_EQ(::waitpid(host, &status, 0), host);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const auto logs = world.logs();
  ASSERT_EQ(logs.size(), 1u);
  const qlog::LogFile file = qlog::readFile(logs[0]);
  EXPECT_EQ(file.records.size(), 300u);
  // Closed by the destroyed appender: the mark after the last record, and the file cut right after it.
  EXPECT_TRUE(file.closed);
  EXPECT_EQ(fs::file_size(logs[0]), file.endOffset);
  EXPECT_FALSE(fs::exists("/dev/shm/qellog_" + std::to_string(host)));
}

TEST(LogHost, WithWriteLogOffNoFileThreadOrNameAppears) {
  HostWorld world(false);
  const pid_t host = world.start("wait", 5);
  // The line shows that the host has got past its logging calls, and it is still running, so its
  // threads can be counted.
  ASSERT_EQ(world.readLine(), "logged");
  const fs::path task = fs::path("/proc") / std::to_string(host) / "task";
  size_t threads = 0;
  // The folder holds one entry per thread, so a count of 1 means the main thread alone, with no
  // log writer.
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(task)) ++threads;
  EXPECT_EQ(threads, 1u);
  EXPECT_FALSE(fs::exists("/dev/shm/qellog_" + std::to_string(host)));
  ::close(world.m_stdin);
  // Closing the input lets the waiting host finish. The reset keeps the destructor from closing
  // the same number again, which might belong to another file by then.
  world.m_stdin = -1;
  ::waitpid(host, nullptr, 0);
  // Checked after the host has ended, so a folder created during its exit would be noticed too.
  EXPECT_FALSE(fs::exists(world.logFolder()));
}

}  // namespace
}  // namespace vindral
