// Shared files and named locks through the platform's neutral header.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include <gtest/gtest.h>

#include "platform/shared_file.h"
#include "support/TestSupport.h"

namespace vindral {
namespace {

using platform::FileCreation;
using platform::FileSharing;
using platform::OpenFailure;
using platform::SharedFile;

TEST(SharedFile, SaysWhyItDidNotOpen) {
  const test::TempDir dir;
  const std::u16string file = (dir.path() / "f").u16string();
  OpenFailure failure = OpenFailure::Other;
  SharedFile writer = SharedFile::open(file, FileSharing::Shared, FileCreation::CreateNew, &failure);
  ASSERT_TRUE(writer);
  EXPECT_EQ(failure, OpenFailure::None);

  struct Case {
    const char* what;
    std::u16string path;
    FileSharing sharing;
    FileCreation creation;
    OpenFailure expected;
  };
  const Case cases[] = {
      {"a name that exists", file, FileSharing::Shared, FileCreation::CreateNew, OpenFailure::Exists},
      {"an exclusive opener beside a shared one", file, FileSharing::Exclusive, FileCreation::OpenOrCreate,
       OpenFailure::Busy},
      {"a missing file", (dir.path() / "g").u16string(), FileSharing::Shared, FileCreation::OpenExisting,
       OpenFailure::Missing},
      {"a missing folder", (dir.path() / "no" / "f").u16string(), FileSharing::Shared,
       FileCreation::OpenOrCreate, OpenFailure::Missing},
      {"a folder", dir.wide(), FileSharing::Shared, FileCreation::OpenExisting, OpenFailure::Other},
  };
  for (const Case& c : cases) {
    failure = OpenFailure::None;
    EXPECT_FALSE(SharedFile::open(c.path, c.sharing, c.creation, &failure)) << c.what;
    EXPECT_EQ(failure, c.expected) << c.what;
  }
  EXPECT_TRUE(
      SharedFile::open(file, FileSharing::Shared, FileCreation::OpenExisting));  // shared beside shared
}

// Another process of the user, started with another environment, meets the same lock.
TEST(NamedLock, IsHeldAgainstAnotherProcessWhateverItsEnvironment) {
  const std::string name = "test_lock_" + std::to_string(::getpid());
  platform::NamedLock held = platform::NamedLock::tryAcquire(name);
  ASSERT_TRUE(held);
  const auto childTakes = [&name] {
    const pid_t child = ::fork();
    if (child == 0) {
      ::unsetenv("XDG_RUNTIME_DIR");
      ::setenv("HOME", "/nonexistent", 1);
      ::setenv("TMPDIR", "/nonexistent", 1);
      ::setenv("XDG_STATE_HOME", "/nonexistent", 1);
      ::_exit(platform::NamedLock::tryAcquire(name) ? 0 : 1);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
  };
  EXPECT_FALSE(childTakes());
  held.release();
  EXPECT_TRUE(childTakes());
}

}  // namespace
}  // namespace vindral
