// The header mapping as POSIX shared memory: what another process's reader of the name sees, and an object
// that a killed process left behind.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "LogTestSupport.h"
#include "log/LogHeader.h"
#include "platform/process.h"
#include "platform/shared_file.h"

namespace vindral {
namespace {

using test::read64;

TEST(HeaderMapping, AnotherReaderOfTheNameSeesTheAddressAndALeftObjectIsTakenOver) {
  QelLogHeaderBlock header(nullptr, 0);
  const uint32_t pid = platform::currentProcessId();
  platform::NamedMemory published = publishHeaderAddress(header, pid);
  ASSERT_TRUE(published);
  const std::string systemName = std::string("/").append(headerMappingName(pid, -1));
  const int reader = ::shm_open(systemName.c_str(), O_RDONLY, 0);
  ASSERT_GE(reader, 0);
  void* view = ::mmap(nullptr, 8, PROT_READ, MAP_SHARED, reader, 0);
  ASSERT_NE(view, MAP_FAILED);
  EXPECT_EQ(read64(static_cast<const unsigned char*>(view)), reinterpret_cast<uintptr_t>(header.bytes()));
  ::munmap(view, 8);
  ::close(reader);

  // A killed process leaves its object behind, unlocked: the name is free again.
  const std::string staleName = std::string("/").append(headerMappingName(pid + 2000000, -1));
  const int stale = ::shm_open(staleName.c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(stale, 0);
  ::close(stale);
  EXPECT_FALSE(platform::NamedMemory::isTaken(headerMappingName(pid + 2000000, -1)));
  platform::NamedMemory takenOver = platform::NamedMemory::create(headerMappingName(pid + 2000000, -1), 8);
  EXPECT_TRUE(takenOver);
}

}  // namespace
}  // namespace vindral
