// The size and border arithmetic that the image nodes share; expected values worked by hand.
#include <gtest/gtest.h>

#include <limits>

#include "graph/image/Border.h"
#include "graph/image/Resize.h"

namespace vindral {
namespace {

// One image size with one rule, and either the fault or the size and scale expected. The last
// three fields are not compared when a fault is expected.
struct TargetCase {
  const char* what;
  int cols, rows;
  ResizeRule rule;
  ResizeFault fault;
  int width, height;
  float scale;
};

// Builds a proportional rule. Mode 0 fits both sides, mode 1 fixes the height and mode 2 the
// width; useMaxSide false picks the larger scale in mode 0, and a limit of 0 means no cap.
ResizeRule fit(int width, int height, int mode, bool useMaxSide = true, int limit = 0) {
  ResizeRule rule;
  rule.width = width;
  rule.height = height;
  rule.equalProportion = true;
  rule.mode = mode;
  rule.useMaxSideScale = useMaxSide;
  rule.limitSize = limit;
  return rule;
}

// Fitting 300 × 200 into 100 × 100 compares 1/3 with 1/2, takes 1/3 and truncates 66.67 to 66. In
// modes 1 and 2 the cap cuts the free side after scaling: 400 × 100 at height 50 gives 200, cut to
// 150, and the reported scale remains 0.5. Sides are checked against the int range: 100000 rows
// scaled by 100000 would be 10^10.
TEST(ResizeTarget, FitsFixesCapsAndRefusesAsTheRulesSay) {
  ResizeRule fixed;
  fixed.width = 30;
  fixed.height = 40;
  // Width and height stay unset, so the factors apply. The target is then 0 × 0 with scale 1, and
  // the final size is left to the resize call.
  ResizeRule factors;
  factors.scaleFx = 0.5;
  factors.scaleFy = 0.5;
  ResizeRule hugeFactor = factors;
  hugeFactor.scaleFx = 1e12;
  ResizeRule otherMode = fit(30, 40, 3);
  const TargetCase cases[] = {
      {"fit inside: sx 0.5 < sy 1", 200, 100, fit(100, 100, 0), ResizeFault::None, 100, 50, 0.5f},
      {"cover: sy taken, sx not greater", 200, 100, fit(100, 100, 0, false), ResizeFault::None, 200, 100,
       1.0f},
      {"cover: sx greater", 100, 200, fit(100, 100, 0, false), ResizeFault::None, 100, 200, 1.0f},
      {"tie takes the height's scale", 50, 50, fit(100, 100, 0), ResizeFault::None, 100, 100, 2.0f},
      {"fit truncates toward zero", 300, 200, fit(100, 100, 0), ResizeFault::None, 100, 66, 1.0f / 3},
      {"fixed height", 400, 100, fit(0, 50, 1), ResizeFault::None, 200, 50, 0.5f},
      {"fixed height, capped width keeps the scale", 400, 100, fit(0, 50, 1, true, 150), ResizeFault::None,
       150, 50, 0.5f},
      {"a cap above the side caps nothing", 400, 100, fit(0, 50, 1, true, 500), ResizeFault::None, 200, 50,
       0.5f},
      {"a negative cap caps nothing", 400, 100, fit(0, 50, 1, true, -5), ResizeFault::None, 200, 50, 0.5f},
      {"fixed width, capped height", 100, 400, fit(50, 0, 2, true, 150), ResizeFault::None, 50, 150, 0.5f},
      {"mode 0 has no cap", 200, 100, fit(100, 100, 0, true, 10), ResizeFault::None, 100, 50, 0.5f},
      {"fixed size", 7, 9, fixed, ResizeFault::None, 30, 40, 1.0f},
      {"another mode is a fixed size", 7, 9, otherMode, ResizeFault::None, 30, 40, 1.0f},
      {"factors leave the size to the library", 7, 9, factors, ResizeFault::None, 0, 0, 1.0f},
      {"mode 0 target below 1", 10, 10, fit(0, 10, 0), ResizeFault::AutoTargetBelowOne, 0, 0, 0},
      {"mode 0 side truncates to 0", 1000, 1, fit(100, 100, 0), ResizeFault::AutoSideBelowOne, 0, 0, 0},
      {"mode 1 target below 1", 10, 10, fit(10, 0, 1), ResizeFault::FixHeightTargetBelowOne, 0, 0, 0},
      {"mode 1 side below 1", 1, 1000, fit(10, 10, 1), ResizeFault::FixHeightSideBelowOne, 0, 0, 0},
      {"mode 2 target below 1", 10, 10, fit(-3, 10, 2), ResizeFault::FixWidthTargetBelowOne, 0, 0, 0},
      {"mode 2 side below 1", 1000, 1, fit(10, 10, 2), ResizeFault::FixWidthSideBelowOne, 0, 0, 0},
      {"a side beyond an int", 1, 100000, fit(100000, 5, 2), ResizeFault::SideOutOfRange, 0, 0, 0},
      {"a factor beyond an int", 1000, 10, hugeFactor, ResizeFault::SideOutOfRange, 0, 0, 0},
  };
  for (const TargetCase& c : cases) {
    // Values that no case expects, so a target written despite a fault is noticed.
    ResizeTarget target{-7, -7, -7.0f};
    EXPECT_EQ(resizeTarget(c.cols, c.rows, c.rule, target), c.fault) << c.what;
    if (c.fault != ResizeFault::None) {
      EXPECT_EQ(target.width, -7) << c.what;  // not written
      continue;
    }
    EXPECT_EQ(target.width, c.width) << c.what;
    EXPECT_EQ(target.height, c.height) << c.what;
    EXPECT_FLOAT_EQ(target.scale, c.scale) << c.what;
  }
}

// Here rows and cols are the amounts of padding to share out, not the size of an image.
struct BorderCase {
  int rows, cols, placement;
  Borders expected;
};

void expectBorders(const Borders& actual, const Borders& expected, const std::string& what) {
  EXPECT_EQ(actual.top, expected.top) << what;
  EXPECT_EQ(actual.bottom, expected.bottom) << what;
  EXPECT_EQ(actual.left, expected.left) << what;
  EXPECT_EQ(actual.right, expected.right) << what;
}

// Centred padding gives the odd row or column to the bottom or right: 3 columns split into 1 and
// 2, 5 rows into 2 and 3. An unknown placement is not an error, it simply adds no border.
TEST(PlaceBorders, SplitsCentredAfterOrBeforeAndOtherwisePadsNothing) {
  const BorderCase cases[] = {
      {4, 3, BorderPlacement_Centre, {2, 2, 1, 2}},
      {5, 0, BorderPlacement_Centre, {2, 3, 0, 0}},
      {4, 3, BorderPlacement_After, {0, 4, 0, 3}},
      {4, 3, BorderPlacement_Before, {4, 0, 3, 0}},
      {4, 3, 3, {0, 0, 0, 0}},
      {4, 3, -1, {0, 0, 0, 0}},
  };
  for (const BorderCase& c : cases)
    expectBorders(
        placeBorders(c.rows, c.cols, c.placement), c.expected,
        std::to_string(c.rows) + "x" + std::to_string(c.cols) + " at " + std::to_string(c.placement));
}

// Rows and cols are the image size here. When fits is false, the expected borders are ignored.
struct MultipleCase {
  int rows, cols, multiple, placement;
  bool fits;
  Borders expected;
};

// The padding is the multiple less the remainder: 101 leaves 5 by 32, so 27 columns are added, 13
// left and 14 right. A remainder of 0 adds nothing. By −32 the 100 rows leave 4, and −32 − 4 = −36
// is passed on as it is. For kMax rows the border would be a single row, but the padded height no
// longer fits an int, so the total has to be checked and not just the border.
TEST(MultipleBorders, PadsToTheNextMultipleIn64Bits) {
  constexpr int kMax = std::numeric_limits<int>::max();
  const MultipleCase cases[] = {
      {64, 100, 32, BorderPlacement_After, true, {0, 0, 0, 28}},
      {70, 101, 32, BorderPlacement_Centre, true, {13, 13, 13, 14}},
      {32, 32, 32, BorderPlacement_Centre, true, {0, 0, 0, 0}},
      {100, 64, -32, BorderPlacement_After, true, {0, -36, 0, 0}},  // the library refuses these
      {kMax, 1, 1 << 30, BorderPlacement_After, false, {}},         // 2^31 rows do not fit
      {1, 1, std::numeric_limits<int>::min(), BorderPlacement_After, false, {}},
  };
  for (const MultipleCase& c : cases) {
    Borders borders{-9, -9, -9, -9};
    const std::string what =
        std::to_string(c.rows) + "x" + std::to_string(c.cols) + " by " + std::to_string(c.multiple);
    EXPECT_EQ(multipleBorders(c.rows, c.cols, c.multiple, c.placement, borders), c.fits) << what;
    if (c.fits) expectBorders(borders, c.expected, what);
  }
}

}  // namespace
}  // namespace vindral
