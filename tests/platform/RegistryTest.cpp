// The registry through its neutral header, over a key of the test's own in the current user's hive: the same
// rules on every system.
#include <gtest/gtest.h>

#include "platform/PlatformTestSupport.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "support/TestSupport.h"

namespace vindral {
namespace {

using platform::RegistryHive;
using platform::RegistryValue;
using platform::RegistryValueType;
using platform::RegistryView;

// UTF-16LE with the terminating zero, as strings are stored.
std::vector<unsigned char> storedText(std::u16string_view text) {
  std::vector<unsigned char> bytes;
  for (const char16_t unit : text) {
    bytes.push_back(static_cast<unsigned char>(unit & 0xFF));
    bytes.push_back(static_cast<unsigned char>(unit >> 8));
  }
  bytes.insert(bytes.end(), {0, 0});
  return bytes;
}

// The key's path with its Basic Latin letters in the other case.
std::u16string otherCase(std::u16string_view text) {
  std::u16string changed(text);
  for (char16_t& c : changed) {
    if (c >= u'a' && c <= u'z')
      c = static_cast<char16_t>(c - u'a' + u'A');
    else if (c >= u'A' && c <= u'Z')
      c = static_cast<char16_t>(c - u'A' + u'a');
  }
  return changed;
}

TEST(Registry, ReadsEveryValueAsStoredWithItsType) {
  test::TestRegistryKey key;
  key.setString(u"Folder", u"C:\\Pr\u00FCfung \u4E2D\u6587");
  key.setExpandString(u"Expanding", u"%SystemRoot%\\x");
  key.setDword(u"Number", 17);
  key.setOtherType(u"Other");

  const auto opened = RegistryHive::currentUser().openKey(key.path(), RegistryView::Default);
  ASSERT_TRUE(opened);
  struct Case {
    std::u16string name;
    RegistryValueType type;
    std::vector<unsigned char> data;
  };
  const Case cases[] = {
      {u"Folder", RegistryValueType::String, storedText(u"C:\\Pr\u00FCfung \u4E2D\u6587")},
      {u"FOLDER", RegistryValueType::String, storedText(u"C:\\Pr\u00FCfung \u4E2D\u6587")},
      {u"Expanding", RegistryValueType::ExpandString, storedText(u"%SystemRoot%\\x")},
      {u"Number", RegistryValueType::Dword, {17, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    const std::optional<RegistryValue> value = opened->query(c.name);
    ASSERT_TRUE(value) << platform::utf16ToUtf8(c.name);
    EXPECT_EQ(value->type, c.type) << platform::utf16ToUtf8(c.name);
    EXPECT_EQ(value->data, c.data) << platform::utf16ToUtf8(c.name);
  }
  ASSERT_TRUE(opened->query(u"Other"));
  EXPECT_EQ(opened->query(u"Other")->type, RegistryValueType::Other);
  EXPECT_FALSE(opened->query(u"Missing"));
  EXPECT_FALSE(opened->query(std::u16string(u"Folder\0x", 8))) << "a name with a zero unit";
}

TEST(Registry, OpensKeysInAnyLetterCaseAndEveryViewOfTheUsersSoftware) {
  test::TestRegistryKey key;
  key.setDword(u"Number", 1);
  const RegistryHive user = RegistryHive::currentUser();
  // The user's software keys are one for 32-bit and 64-bit programs alike.
  for (const RegistryView view : {RegistryView::Default, RegistryView::Bits64, RegistryView::Bits32}) {
    const auto opened = user.openKey(otherCase(key.path()), view);
    ASSERT_TRUE(opened) << static_cast<int>(view);
    EXPECT_TRUE(opened->query(u"number")) << static_cast<int>(view);
  }
  EXPECT_FALSE(user.openKey(key.path() + u"\\Missing", RegistryView::Default));
  EXPECT_FALSE(user.openKey(key.path() + std::u16string(u"\0x", 2), RegistryView::Default));
  EXPECT_FALSE(RegistryHive().openKey(key.path(), RegistryView::Default)) << "an invalid hive";
}

TEST(Registry, TheThreadsUserIsTheCurrentUserWhileTheThreadImpersonatesNobody) {
  test::TestRegistryKey key;
  key.setString(u"Name", u"value");
  const RegistryHive threadUser = RegistryHive::openThreadUser();
  ASSERT_TRUE(threadUser);
  const auto opened = threadUser.openKey(key.path(), RegistryView::Default);
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->query(u"Name")->data, storedText(u"value"));
  // Copies share the root, which outlives the first of them.
  // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): the copy is what is tested
  const RegistryHive copy = threadUser;
  EXPECT_TRUE(copy.openKey(key.path(), RegistryView::Default));
}

TEST(Registry, AHiveFileThatIsMissingIsNoHive) {
  const test::TempDir dir;
  EXPECT_FALSE(RegistryHive::loadFile((dir.path() / "none").u16string()));
  EXPECT_FALSE(RegistryHive::loadFile(dir.wide())) << "a folder";
  EXPECT_FALSE(RegistryHive::loadFile(u""));
}

}  // namespace
}  // namespace vindral
