// Sharing, views, named memory and named locks through the platform's neutral headers, on either system.
#include <cstring>
#include <random>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "platform/file.h"
#include "platform/memory.h"
#include "platform/output_file.h"
#include "platform/shared_file.h"
#include "support/TestSupport.h"

namespace vindral {
namespace {

using platform::File;
using platform::FileCreation;
using platform::FileSharing;
using platform::NamedLock;
using platform::NamedMemory;
using platform::OpenFailure;
using platform::OutputFile;
using platform::SharedFile;

/// A name of the session's namespace that no other test run uses.
std::string uniqueName(const char* what) {
  static std::random_device seed;
  return std::string("vindral_test_") + what + "_" + std::to_string(seed());
}

std::string contentOf(const std::u16string& path) {
  File file = File::openRead(path);
  std::string bytes(static_cast<size_t>(file ? file.size() : 0), '\0');
  if (!file || !file.read(bytes.data(), bytes.size())) return "(unreadable)";
  return bytes;
}

void writeFile(const std::u16string& path, const std::string& content) {
  OutputFile file = OutputFile::createAlways(path);
  ASSERT_TRUE(file && file.write(content.data(), content.size()) && file.close());
}

/// The ways to open a file that take part in sharing.
enum class Opener { Read, ReadDenyWrite, Output, Shared, Exclusive };
constexpr Opener kOpeners[] = {Opener::Read, Opener::ReadDenyWrite, Opener::Output, Opener::Shared,
                               Opener::Exclusive};
const char* nameOf(Opener opener) {
  switch (opener) {
    case Opener::Read:
      return "File::openRead";
    case Opener::ReadDenyWrite:
      return "File::openReadDenyWrite";
    case Opener::Output:
      return "OutputFile::createAlways";
    case Opener::Shared:
      return "shared SharedFile";
    case Opener::Exclusive:
      return "exclusive SharedFile";
  }
  return "?";
}

struct Opened {
  File file;
  OutputFile output;
  SharedFile shared;
  explicit operator bool() const {
    return static_cast<bool>(file) || static_cast<bool>(output) || static_cast<bool>(shared);
  }
};

Opened open(Opener opener, const std::u16string& path) {
  Opened opened;
  switch (opener) {
    case Opener::Read:
      opened.file = File::openRead(path);
      break;
    case Opener::ReadDenyWrite:
      opened.file = File::openReadDenyWrite(path);
      break;
    case Opener::Output:
      opened.output = OutputFile::createAlways(path);
      break;
    case Opener::Shared:
      opened.shared = SharedFile::open(path, FileSharing::Shared, FileCreation::OpenExisting);
      break;
    case Opener::Exclusive:
      opened.shared = SharedFile::open(path, FileSharing::Exclusive, FileCreation::OpenExisting);
      break;
  }
  return opened;
}

// Who may open a file that someone holds. Windows checks access against sharing both ways: sharing nothing
// shuts out plain readers, and a deny-write reader and a read-write opener refuse each other whatever the
// writer shares. Linux locks only among the openers that lock, and two read locks agree.
TEST(FileSharing, WhoMayOpenAFileThatSomeoneHolds) {
  struct Row {
    Opener holder;
    const char* linux;  // per opener in kOpeners' order: 'o' opens, '-' is refused
    const char* windows;
  };
  const Row rows[] = {
      {Opener::Read, "ooooo", "oo-o-"},      {Opener::ReadDenyWrite, "oo-o-", "oo---"},
      {Opener::Output, "o----", "-----"},    {Opener::Shared, "oo-o-", "o--o-"},
      {Opener::Exclusive, "o----", "-----"},
  };
  const test::TempDir dir;
  const std::u16string path = (dir.path() / "held.log").u16string();
  for (const Row& row : rows) {
    for (size_t i = 0; i < std::size(kOpeners); ++i) {
      const Opener opener = kOpeners[i];
      writeFile(path, "content");
      bool opened = false;
      {
        const Opened holder = open(row.holder, path);
        ASSERT_TRUE(holder) << nameOf(row.holder);
        opened = static_cast<bool>(open(opener, path));
        EXPECT_EQ(opened, (test::onWindows() ? row.windows : row.linux)[i] == 'o')
            << nameOf(opener) << " while a " << nameOf(row.holder) << " holds the file";
      }
      // Creating empties the file only when it opened: a refused one leaves it as it was.
      const bool emptied = row.holder == Opener::Output || (opener == Opener::Output && opened);
      EXPECT_EQ(contentOf(path), emptied ? "" : "content")
          << nameOf(opener) << " while a " << nameOf(row.holder) << " holds the file";
    }
  }
}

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

// A child process that kept the handle would keep the file from the next exclusive opener.
TEST(SharedFile, IsNotInheritedByChildProcesses) {
  const test::TempDir dir;
  const std::u16string path = (dir.path() / "f").u16string();
  SharedFile file = SharedFile::open(path, FileSharing::Exclusive, FileCreation::CreateNew);
  ASSERT_TRUE(file);
  test::ChildProcess child = test::ChildProcess::start("waitToBeEnded", "");
  ASSERT_TRUE(child);
  ASSERT_TRUE(child.waitUntilReady());
  file.close();
  EXPECT_TRUE(SharedFile::open(path, FileSharing::Exclusive, FileCreation::OpenExisting));
}

TEST(SharedFile, WritesReadsAndSizes) {
  const test::TempDir dir;
  SharedFile file =
      SharedFile::open((dir.path() / "f").u16string(), FileSharing::Shared, FileCreation::OpenOrCreate);
  ASSERT_TRUE(file);
  EXPECT_TRUE(file.write("first", 5, false));
  EXPECT_TRUE(file.write("-end", 4, true));
  EXPECT_TRUE(file.write("FI", 2, false));  // at the start again
  ASSERT_TRUE(file.rewind());
  char bytes[16] = {};
  EXPECT_EQ(file.read(bytes, sizeof bytes), 9u);
  EXPECT_EQ(std::string(bytes, 9), "FIrst-end");
  EXPECT_EQ(file.read(bytes, sizeof bytes), 0u);
  EXPECT_TRUE(file.resize(3));
  EXPECT_EQ(file.size(), 3u);
  EXPECT_TRUE(file.reserve(100));
  EXPECT_EQ(file.size(), 100u);
  EXPECT_TRUE(file.reserve(10));  // never shortens
  EXPECT_EQ(file.size(), 100u);
}

// The log's files: storage first, then a view, records copied in, and the file cut to its used length, which
// Windows allows only once the view is gone.
TEST(SharedFileView, WritesThroughAndTheFileIsCutOnceTheViewIsGone) {
  const test::TempDir dir;
  const std::u16string path = (dir.path() / "mapped.qlog").u16string();
  constexpr size_t kBytes = size_t{3} * 65536;
  {
    SharedFile file = SharedFile::open(path, FileSharing::Shared, FileCreation::CreateNew);
    ASSERT_TRUE(file && file.reserve(kBytes));
    platform::MappedMemory view = file.map(kBytes);
    ASSERT_TRUE(view);
    EXPECT_EQ(view.size(), kBytes);
    EXPECT_TRUE(platform::copyToView(view.data(), "QL20", 4));
    EXPECT_TRUE(platform::copyToView(view.data() + 70000, "record", 6));
    EXPECT_EQ(file.resize(70006), !test::onWindows()) << "cut while a view is mapped";
    view.unmap();
    EXPECT_TRUE(file.resize(70006));
  }
  const std::string content = contentOf(path);
  ASSERT_EQ(content.size(), 70006u);
  EXPECT_EQ(content.substr(0, 4), "QL20");
  EXPECT_EQ(content.substr(70000), "record");
  EXPECT_EQ(content.find_first_not_of('\0', 4), 70000u);
}

TEST(SharedFileView, GrowsTheFileAndTakesThePreferredAddressOnlyWhenItIsFree) {
  const test::TempDir dir;
  SharedFile file =
      SharedFile::open((dir.path() / "f").u16string(), FileSharing::Shared, FileCreation::CreateNew);
  ASSERT_TRUE(file);
  constexpr size_t kBytes = 2048000;
  platform::MappedMemory first = file.map(kBytes);
  ASSERT_TRUE(first);
  EXPECT_EQ(file.size(), kBytes);
  unsigned char* const address = first.data();
  first.unmap();
  const platform::MappedMemory again = file.map(kBytes, address);
  ASSERT_TRUE(again);
  EXPECT_EQ(again.data(), address);
  const platform::MappedMemory elsewhere = file.map(kBytes, address);  // taken: the view lies elsewhere
  ASSERT_TRUE(elsewhere);
  EXPECT_NE(elsewhere.data(), address);
  EXPECT_FALSE(file.map(0));
}

int holdNamedMemory(const std::string& name) {
  NamedMemory memory = NamedMemory::create(name, 8);
  if (!memory) return 3;
  std::memset(memory.data(), 0x5A, 8);
  test::signalReady();
  test::waitToBeEnded();
}
const test::ChildRoleRegistration kHoldNamedMemory("holdNamedMemory", holdNamedMemory);

TEST(NamedMemory, HasOneLiveOwnerAndIsFreeAgainZeroedOnceItEnds) {
  const std::string name = uniqueName("memory");
  EXPECT_FALSE(NamedMemory::isTaken(name));
  {
    NamedMemory memory = NamedMemory::create(name, 8);
    ASSERT_TRUE(memory);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(memory.data()), 8), std::string(8, '\0'));
    EXPECT_TRUE(NamedMemory::isTaken(name));
    EXPECT_FALSE(NamedMemory::create(name, 8));
    NamedMemory moved = std::move(memory);
    EXPECT_TRUE(NamedMemory::isTaken(name));
  }
  EXPECT_FALSE(NamedMemory::isTaken(name));

  // An owner killed in the middle: Linux finds its object left behind and takes it over, Windows has none.
  test::ChildProcess owner = test::ChildProcess::start("holdNamedMemory", name);
  ASSERT_TRUE(owner);
  ASSERT_TRUE(owner.waitUntilReady());
  EXPECT_TRUE(NamedMemory::isTaken(name));
  EXPECT_FALSE(NamedMemory::create(name, 8));
  owner.kill();
  EXPECT_FALSE(NamedMemory::isTaken(name));
  const NamedMemory after = NamedMemory::create(name, 8);
  ASSERT_TRUE(after);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(after.data()), 8), std::string(8, '\0'));
}

int holdNamedLock(const std::string& name) {
  const NamedLock lock = NamedLock::tryAcquire(name);
  if (!lock) return 3;
  test::signalReady();
  test::waitToBeEnded();
}
const test::ChildRoleRegistration kHoldNamedLock("holdNamedLock", holdNamedLock);

int tryNamedLock(const std::string& name) {
  return NamedLock::tryAcquire(name) ? 0 : 1;
}
const test::ChildRoleRegistration kTryNamedLock("tryNamedLock", tryNamedLock);

// A Windows mutex would let its owning thread in again and refuse a release from any other.
TEST(NamedLock, BelongsToTheObjectNotToAThread) {
  const std::string name = uniqueName("lock");
  NamedLock held = NamedLock::tryAcquire(name);
  ASSERT_TRUE(held);
  EXPECT_FALSE(NamedLock::tryAcquire(name)) << "the same thread again";
  std::thread([&] {
    EXPECT_FALSE(NamedLock::tryAcquire(name)) << "another thread";
    held.release();
  }).join();
  EXPECT_FALSE(held);
  NamedLock again = NamedLock::tryAcquire(name);
  EXPECT_TRUE(again);
  NamedLock moved = std::move(again);
  EXPECT_TRUE(moved);
  EXPECT_FALSE(NamedLock::tryAcquire(name));
}

// Every process of the user finds the same lock whatever environment it was started with, and the lock ends
// with a process that is killed holding it.
TEST(NamedLock, IsHeldForEveryProcessOfTheUserAndEndsWithItsProcess) {
  const std::string name = uniqueName("lock");
  const std::vector<std::string> elsewhere = {"XDG_RUNTIME_DIR", "HOME=/nonexistent", "TMPDIR=/nonexistent",
                                              "XDG_STATE_HOME=/nonexistent"};
  {
    const NamedLock held = NamedLock::tryAcquire(name);
    ASSERT_TRUE(held);
    EXPECT_EQ(test::ChildProcess::start("tryNamedLock", name, elsewhere).wait(), 1);
  }
  EXPECT_EQ(test::ChildProcess::start("tryNamedLock", name, elsewhere).wait(), 0);

  test::ChildProcess holder = test::ChildProcess::start("holdNamedLock", name, elsewhere);
  ASSERT_TRUE(holder.waitUntilReady());
  EXPECT_FALSE(NamedLock::tryAcquire(name));
  holder.kill();
  EXPECT_TRUE(NamedLock::tryAcquire(name));
}

int waitToBeEnded(const std::string&) {
  test::signalReady();
  test::waitToBeEnded();
}
const test::ChildRoleRegistration kWaitToBeEnded("waitToBeEnded", waitToBeEnded);

}  // namespace
}  // namespace vindral
