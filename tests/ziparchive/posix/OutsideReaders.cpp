// Running the outside readers of the build machine on an archive.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "../ZipTestSupport.h"

namespace vindral::test {

// Gives the program's exit status, 127 when execv fails in the child, or -1 when fork fails or the
// child ends other than by exiting, such as by a signal. argv borrows the strings of `arguments`,
// and execv does no PATH search, so the first argument must be a path.
int runProgram(const std::vector<std::string>& arguments, const std::filesystem::path& log) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    // A log that cannot be opened does not stop the run: the program then writes to the output
    // inherited from the test.
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out >= 0) {
      dup2(out, STDOUT_FILENO);
      dup2(out, STDERR_FILENO);
    }
    execv(argv[0], argv.data());
    // _exit leaves the parent's copied stdio buffers and exit handlers alone; exit would flush and
    // run them a second time.
    _exit(127);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

const char* readerName(Reader reader) {
  switch (reader) {
    case Reader::PythonZipfile:
      return "python-zipfile";
    case Reader::Bsdtar:
      return "bsdtar";
    case Reader::Unzip:
      return "unzip";
  }
  return "?";
}

// True for exit status 0 alone, so a reader that ends with a warning status counts as failed. The
// log lies beside the target, not in it: `out/a` logs to `out/a.log`.
bool extractWith(Reader reader, const std::filesystem::path& archive, const std::filesystem::path& into,
                 const std::string& password) {
  std::filesystem::create_directories(into);
  const std::filesystem::path log = into.parent_path() / (into.filename().string() + ".log");
  std::vector<std::string> arguments;
  switch (reader) {
    case Reader::PythonZipfile:
      // extractall checks every entry's CRC-32 as it reads.
      arguments = {VINDRAL_TEST_PYTHON3,
                   "-c",
                   ("import sys, zipfile\n"
                    "pwd = sys.argv[3].encode() if sys.argv[3] else None\n"
                    "with zipfile.ZipFile(sys.argv[1]) as z:\n"
                    "    z.extractall(sys.argv[2], pwd=pwd)\n"),
                   archive.string(),
                   into.string(),
                   password};
      break;
    case Reader::Bsdtar:
      arguments = {VINDRAL_TEST_BSDTAR, "-x", "-f", archive.string(), "-C", into.string()};
      if (!password.empty()) arguments.insert(arguments.end(), {"--passphrase", password});
      break;
    case Reader::Unzip:
      arguments = {VINDRAL_TEST_UNZIP, "-q", "-o"};
      if (!password.empty()) arguments.insert(arguments.end(), {"-P", password});
      arguments.insert(arguments.end(), {archive.string(), "-d", into.string()});
      break;
  }
  return runProgram(arguments, log) == 0;
}

}  // namespace vindral::test
