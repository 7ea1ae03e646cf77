// The automation records through the neutral header: what a component builds, the receiver reads and frees.
#include <memory>

#include <gtest/gtest.h>

#include "platform/automation.h"

namespace vindral {
namespace {

using namespace platform;

// Owners that free a record however its test ends, through the functions under test.
struct FreeString {
  // unique_ptr does not call its deleter for null, so the tests pass null to the freeing functions
  // directly.
  void operator()(char16_t* text) const { autoStringFree(text); }
};
struct DestroyArray {
  void operator()(AutoArray* array) const { autoArrayDestroy(array); }
};
using OwnedString = std::unique_ptr<char16_t, FreeString>;
using OwnedArray = std::unique_ptr<AutoArray, DestroyArray>;

TEST(Automation, StringsKeepTheirLengthWithZeroUnitsInside) {
  // The length is given because construction from the literal alone would stop at the first zero
  // unit and keep just "a".
  const std::u16string text(u"a\0b\u00FC", 4);
  const OwnedString string(autoStringAlloc(text));
  ASSERT_NE(string, nullptr);
  EXPECT_EQ(autoStringView(string.get()), text);
  EXPECT_EQ(string.get()[4], u'\0') << "a zero unit follows the last";

  const OwnedString empty(autoStringAlloc(u""));
  // An empty text still gets a string of its own, not null, though both read as empty.
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(autoStringView(empty.get()), u"");
  EXPECT_EQ(autoStringView(nullptr), u"");
  autoStringFree(nullptr);
}

TEST(Automation, ArraysGiveTheirBoundsAndElementsAndFreeTheirStrings) {
  // One dimension of 3 elements counted from 5, so the upper bound, which is inclusive, is 5 + 3 -
  // 1 = 7.
  const OwnedArray owned(autoArrayCreate(1, 5, 3));
  AutoArray* array = owned.get();
  ASSERT_NE(array, nullptr);
  EXPECT_EQ(autoArrayDimensions(array), 1u);
  int32_t lower = 0;
  int32_t upper = 0;
  ASSERT_TRUE(autoArrayBounds(array, lower, upper));
  EXPECT_EQ(lower, 5);
  EXPECT_EQ(upper, 7);
  AutoString* elements = nullptr;
  ASSERT_TRUE(autoArrayAccess(array, elements));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(elements[i], nullptr);
  // The array takes over these strings, so nothing here frees them. Element 1 stays null, which
  // has the destruction meet a gap as well.
  elements[0] = autoStringAlloc(u"first");
  elements[2] = autoStringAlloc(u"third");
  autoArrayUnaccess(array);

  // Fetches the elements afresh to show that the strings outlast the end of the first access.
  ASSERT_TRUE(autoArrayAccess(array, elements));
  EXPECT_EQ(autoStringView(elements[0]), u"first");
  EXPECT_EQ(autoStringView(elements[2]), u"third");
  autoArrayUnaccess(array);
  // The owner destroys the array with the strings in it.
}

TEST(Automation, ArraysOfSeveralDimensionsAndNoneAtAll) {
  // Two dimensions of 2 elements each make 4 in one run, indexed 0 to 3, while the bounds reported
  // are 0 and 1.
  OwnedArray owned(autoArrayCreate(2, 0, 2));
  AutoArray* square = owned.get();
  ASSERT_NE(square, nullptr);
  EXPECT_EQ(autoArrayDimensions(square), 2u);
  int32_t lower = -1;
  int32_t upper = -1;
  ASSERT_TRUE(autoArrayBounds(square, lower, upper));
  EXPECT_EQ(lower, 0);
  EXPECT_EQ(upper, 1);
  AutoString* elements = nullptr;
  ASSERT_TRUE(autoArrayAccess(square, elements));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(elements[i], nullptr);
  elements[3] = autoStringAlloc(u"last");
  autoArrayUnaccess(square);
  // Destroys the array with its string now; `square` and `elements` must not be followed after
  // this.
  owned.reset();

  EXPECT_EQ(autoArrayCreate(0, 0, 1), nullptr);
  EXPECT_EQ(autoArrayCreate(64, 0, 2), nullptr) << "2^64 elements: refused, not wrapped round to none";
  // Null counts as an array without dimensions, and asking for its bounds or elements fails
  // instead of crashing.
  EXPECT_EQ(autoArrayDimensions(nullptr), 0u);
  EXPECT_FALSE(autoArrayBounds(nullptr, lower, upper));
  EXPECT_FALSE(autoArrayAccess(nullptr, elements));
  autoArrayDestroy(nullptr);
}

}  // namespace
}  // namespace vindral
