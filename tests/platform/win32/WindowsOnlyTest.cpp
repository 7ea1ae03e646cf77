// What only Windows has: file versions, the 32-bit view of the machine's software keys, hive files and
// automation arrays of other element types.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/automation.h"
#include "platform/registry.h"
#include "platform/system.h"
#include "support/TestSupport.h"

namespace vindral {
namespace {

using platform::RegistryHive;
using platform::RegistryView;

std::filesystem::path besideTheTests(const char* name) {
  return std::filesystem::path(platform::executablePath()).parent_path() / name;
}

TEST(FileVersion, IsTheFixedFileVersionOfTheResource) {
  const auto version = platform::fileVersion(besideTheTests(VINDRAL_TEST_CHILD).u16string());
  ASSERT_TRUE(version);
  EXPECT_EQ(*version, (std::array<uint16_t, 4>{1, 2, 3, 65535})) << "the file's version, not the product's";
}

// Wine keeps a 32-bit view of the machine's software keys (Wow6432Node) although it runs no 32-bit programs;
// that view is what this checks. A machine that refuses the test a key of the machine's skips it.
TEST(RegistryViews, TheMachinesSoftwareKeysHaveA32BitViewOfTheirOwn) {
  const std::wstring path = L"Software\\vindral-tests-" + std::to_wstring(::GetCurrentProcessId());
  HKEY key = nullptr;
  if (::RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, REG_OPTION_VOLATILE,
                        KEY_ALL_ACCESS | KEY_WOW64_32KEY, nullptr, &key, nullptr) != ERROR_SUCCESS)
    GTEST_SKIP() << "no key of the machine's may be written here";
  ::RegCloseKey(key);
  const std::u16string subkey(reinterpret_cast<const char16_t*>(path.data()), path.size());
  const RegistryHive machine = RegistryHive::localMachine();
  EXPECT_TRUE(machine.openKey(subkey, RegistryView::Bits32));
  EXPECT_FALSE(machine.openKey(subkey, RegistryView::Bits64));
  EXPECT_FALSE(machine.openKey(subkey, RegistryView::Default))
      << "a 64-bit program's own view is the 64-bit one";
  ::RegDeleteKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), KEY_WOW64_32KEY, 0);
}

TEST(RegistryFiles, AFileThatHoldsNoHiveIsNoHive) {
  const test::TempDir dir;
  EXPECT_FALSE(RegistryHive::loadFile(dir.write("text.ini", "[K]\nv = sz:x\n").u16string()));
}

TEST(Automation, OnlyArraysOfStringsAreReached) {
  SAFEARRAY* numbers = ::SafeArrayCreateVector(VT_I4, 0, 3);
  ASSERT_NE(numbers, nullptr);
  auto* array = reinterpret_cast<platform::AutoArray*>(numbers);
  platform::AutoString* elements = nullptr;
  EXPECT_EQ(platform::autoArrayDimensions(array), 1u);
  EXPECT_FALSE(platform::autoArrayAccess(array, elements));
  platform::autoArrayDestroy(array);

  SAFEARRAY* strings = ::SafeArrayCreateVector(VT_BSTR, 0, 1);
  ASSERT_NE(strings, nullptr);
  array = reinterpret_cast<platform::AutoArray*>(strings);
  ASSERT_TRUE(platform::autoArrayAccess(array, elements));
  platform::autoArrayUnaccess(array);
  platform::autoArrayDestroy(array);
}

}  // namespace
}  // namespace vindral
