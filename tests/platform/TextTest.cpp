#include <gtest/gtest.h>

#include "graph/Files.h"

namespace vindral {
namespace {

struct Utf8Case {
  std::string bytes;
  std::u16string expected;  // empty: refused
};

TEST(Utf8ToWide, DecodesValidTextAndRefusesAnyInvalidSequenceWhole) {
  const Utf8Case cases[] = {
      {"\xE2\x82\xAC", u"\u20AC"},
      {"a\xC3\xA9z", u"a\u00E9z"},
      {"\xF0\x9F\x98\x80", u"\U0001F600"},  // a surrogate pair
      {"\xEF\xBB\xBFx", u"\uFEFFx"},        // a byte-order mark is a character
      {"\xC3\x28", u""},                    // bad continuation
      {"ok\xC3", u""},                      // truncated at the end
      {"\xC0\xAF", u""},                    // overlong
      {"\xED\xA0\x80", u""},                // an encoded surrogate
      {"\xF4\x90\x80\x80", u""},            // above U+10FFFF
      {"\x80", u""},                        // a lone continuation byte
  };
  for (const Utf8Case& c : cases)
    EXPECT_EQ(utf8ToWide(c.bytes.data(), static_cast<int>(c.bytes.size())), c.expected) << c.bytes;
  EXPECT_EQ(utf8ToWide(nullptr, 3), u"");
}

TEST(WideToUtf8, EncodesAndRefusesUnpairedSurrogates) {
  EXPECT_EQ(wideToUtf8(u"\u20AC\U0001F600"), "\xE2\x82\xAC\xF0\x9F\x98\x80");
  EXPECT_EQ(wideToUtf8(u"abc", 2), "ab");
  const char16_t loneHigh[] = {u'a', 0xD800, u'b', 0};
  const char16_t loneLow[] = {0xDC00, 0};
  EXPECT_EQ(wideToUtf8(loneHigh), "");
  EXPECT_EQ(wideToUtf8(loneLow), "");
  EXPECT_EQ(wideToUtf8(nullptr), "");
}

TEST(Utf8ToWide, RoundTripsEveryPlane) {
  std::u16string all;
  for (char32_t c = 1; c < 0x110000; c += 0x3FF) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    if (c < 0x10000) {
      all.push_back(static_cast<char16_t>(c));
    } else {
      all.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      all.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    }
  }
  const std::string bytes = wideToUtf8(all.c_str(), static_cast<int>(all.size()));
  ASSERT_FALSE(bytes.empty());
  EXPECT_EQ(utf8ToWide(bytes.data(), static_cast<int>(bytes.size())), all);
}

}  // namespace
}  // namespace vindral
