// The header mapping over POSIX shared memory, which outlives a killed owner: an object left behind.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "log/LogHeader.h"
#include "platform/process.h"
#include "platform/shared_file.h"

namespace vindral {
namespace {

TEST(HeaderMapping, AnObjectThatAKilledProcessLeftBehindIsTakenOver) {
  // A killed process leaves its object behind, unlocked: the name is free again.
  const uint32_t pid = platform::currentProcessId() + 2000000;
  const std::string staleName = std::string("/").append(headerMappingName(pid, -1));
  const int stale = ::shm_open(staleName.c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(stale, 0);
  ::close(stale);
  EXPECT_FALSE(platform::NamedMemory::isTaken(headerMappingName(pid, -1)));
  platform::NamedMemory takenOver = platform::NamedMemory::create(headerMappingName(pid, -1), 8);
  EXPECT_TRUE(takenOver);
}

}  // namespace
}  // namespace vindral
