// What only Windows has: a mutex that its holder abandoned, the fault of a view that cannot be written, and
// the code pages other than the machine's. Windows calls stand in for a peer and for such a view.
#include "platform/win32/windows.h"

#include <cstring>
#include <random>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/memory.h"
#include "platform/shared_file.h"
#include "platform/win32/codepage.h"

namespace vindral {
namespace {

std::string uniqueName() {
  static std::random_device seed;
  return "vindral_test_mutex_" + std::to_string(seed());
}

std::wstring wideName(const std::string& name) {
  return std::wstring(name.begin(), name.end());
}

// Another program's cleaner that ended holding the mutex: the next one takes it over and holds it.
TEST(NamedLockOnWindows, TakesOverAnAbandonedMutexAndSharesItWithOtherPrograms) {
  const std::string name = uniqueName();
  HANDLE peer = nullptr;
  std::thread([&] { peer = ::CreateMutexW(nullptr, TRUE, wideName(name).c_str()); }).join();
  ASSERT_NE(peer, nullptr);

  platform::NamedLock lock = platform::NamedLock::tryAcquire(name);
  EXPECT_TRUE(lock) << "abandoned";
  EXPECT_EQ(::WaitForSingleObject(peer, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "held by the lock";
  lock.release();
  ASSERT_EQ(::WaitForSingleObject(peer, 0), static_cast<DWORD>(WAIT_OBJECT_0)) << "released";
  EXPECT_FALSE(platform::NamedLock::tryAcquire(name)) << "while the peer holds it";
  ::ReleaseMutex(peer);
  EXPECT_TRUE(platform::NamedLock::tryAcquire(name));
  ::CloseHandle(peer);
}

// Pages that cannot be written stand in for a view whose file fails: the copy stops there and says so.
TEST(CopyToViewOnWindows, SurvivesAPageThatCannotBeWritten) {
  SYSTEM_INFO system;
  ::GetSystemInfo(&system);
  const size_t page = system.dwPageSize;
  auto* region = static_cast<unsigned char*>(::VirtualAlloc(nullptr, 2 * page, MEM_RESERVE, PAGE_NOACCESS));
  ASSERT_NE(region, nullptr);
  ASSERT_NE(::VirtualAlloc(region, page, MEM_COMMIT, PAGE_READWRITE), nullptr);
  const std::string record(100, 'r');

  EXPECT_TRUE(platform::copyToView(region + page - 100, record.data(), record.size()));
  EXPECT_EQ(std::memcmp(region + page - 100, record.data(), record.size()), 0);
  EXPECT_FALSE(platform::copyToView(region + page - 50, record.data(), record.size())) << "across the page";
  EXPECT_FALSE(platform::copyToView(region + page, record.data(), record.size())) << "on the page";
  EXPECT_TRUE(platform::copyToView(region, record.data(), record.size())) << "and on afterwards";
  ::VirtualFree(region, 0, MEM_RELEASE);
}

TEST(CodePageOnWindows, UsesNoLikenessAndKeepsWhatUtf8CanHold) {
  struct Case {
    unsigned codePage;
    std::u16string text;
    std::string expected;
  };
  const Case cases[] = {
      {65001, u"\u20ac \U0001F600", "\xe2\x82\xac \xf0\x9f\x98\x80"},
      {65001, std::u16string(u"a") + char16_t{0xDC00} + u"b", "a_b"},
      {1252, u"\u0101\u20ac", "_\x80"},
      {932, u"\u3042\u00e9", "\x82\xa0_"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(platform::win32::toCodePage(c.text, c.codePage), c.expected) << c.codePage;
}

}  // namespace
}  // namespace vindral
