// The process, its threads and the local clock, through the neutral header.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/process.h"

namespace vindral {
namespace {

bool sameSecond(const platform::LocalTime& a, const platform::LocalTime& b) {
  return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour &&
         a.minute == b.minute && a.second == b.second;
}

TEST(Process, TellsItsThreadsApart) {
  EXPECT_NE(platform::currentProcessId(), 0u);
  const uint64_t own = platform::currentThreadId();
  EXPECT_EQ(platform::currentThreadId(), own);
  uint64_t other = own;
  std::thread([&other] { other = platform::currentThreadId(); }).join();
  EXPECT_NE(other, own);
  ASSERT_TRUE(platform::residentBytes());
  EXPECT_GT(*platform::residentBytes(), 0u);
  // The layer's code is linked into the test program, whose exit handlers run beside the other threads.
  EXPECT_FALSE(platform::exitEndsOtherThreadsFirst());
}

// Both clocks give the same local second: the broken-down form of a moment is the zone's, not universal time.
TEST(Process, LocalTimeOfAMomentIsTheLocalTimeNow) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    const platform::LocalTime now = platform::localTimeNow();
    const platform::LocalTime at = platform::localTimeAt(seconds);
    EXPECT_EQ(at.millisecond, 0);
    EXPECT_GE(now.millisecond, 0);
    EXPECT_LT(now.millisecond, 1000);
    if (sameSecond(now, at)) return;  // else a second began in between
  }
  ADD_FAILURE() << "the local time of the moment now never matched the local time now";
}

TEST(Process, LocalTimeOfPastMomentsFollowsTheCalendar) {
  const platform::LocalTime start = platform::localTimeAt(0);
  EXPECT_TRUE((start.year == 1970 && start.month == 1 && start.day == 1) ||
              (start.year == 1969 && start.month == 12 && start.day == 31));
  const platform::LocalTime leap = platform::localTimeAt(951782400 + 12 * 3600);  // noon of 29 February 2000
  EXPECT_EQ(leap.year, 2000);
  EXPECT_EQ(leap.month, 2);
  EXPECT_EQ(leap.day, 29);
}

}  // namespace
}  // namespace vindral
