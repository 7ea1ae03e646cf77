/*
 * Checks how one node cuts a rectangle out of a matrix and how another joins matrices side by side
 * or stacked. Most inputs are matrices whose elements encode their own position, so the first
 * element of a result tells where it was cut. Init refusals are tested apart from refusals at run
 * time, because sizes can only be judged once an image is there. In the refusals at run time the
 * result code, the message and what is left in the stream are checked together, as inputs are
 * usually taken before the checks.
 */
#include <gtest/gtest.h>

#include "support/NodeHarness.h"
#include "support/TestSupport.h"

namespace vindral::test {
namespace {

/// A cols × rows matrix whose element at (x, y) is y × 10000 + x, so a crop shows where it came from.
cv::Mat positions(int cols, int rows) {
  // The encoding is unique while cols stays at or below 10000, and 32-bit elements are needed to
  // hold it. The constructor takes rows first, as does at().
  cv::Mat matrix(rows, cols, CV_32S);
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < cols; ++x) matrix.at<int32_t>(y, x) = y * 10000 + x;
  return matrix;
}

// The members follow a comma, so they must be at least one key with its value, without the outer
// braces.
std::string cropConfig(const std::string& members) {
  return R"({"nodeType": "CropNode", )" + members + "}";
}

// Most configs hold a second bad value that is read later, so the message proves the order: width,
// height, cropMode, needPopData, then the values of the mode, and isIgnoreSmallImg last. A crop
// size of 0 is refused in mode 0 before isIgnoreSmallImg is looked at.
TEST(CropNode, InitReadsItsKeysInOrderAndReportsTheFirstThatFails) {
  expectInitRefusals({
      {cropConfig(R"("width": 1)"), "CropNode node init param failed!!"},
      {cropConfig(R"("width": "a", "cropMode": "b")"), "CropNode node get width failed!"},
      {cropConfig(R"("height": 1.5, "cropMode": "b")"), "CropNode node get height failed!"},
      {cropConfig(R"("cropMode": "b", "needPopData": 1)"), "CropNode node get mode failed!"},
      {cropConfig(R"("cropMode": 1, "needPopData": 1, "sideRatio": 3)"),
       "CropNode node get pop param failed!"},
      // The ratio count is checked before sideParam is read.
      {cropConfig(R"("cropMode": 1, "sideRatio": [0.1, 0.2, 0.3], "sideParam": "x")"),
       "CropNode node get freeRatio failed!"},
      {cropConfig(R"("cropMode": 1, "sideRatio": 0.1)"), "CropNode node get freeRatio failed!"},
      {cropConfig(R"("cropMode": 2, "sideParam": [1, 2, 3.5, 4], "isIgnoreSmallImg": 0)"),
       "CropNode node get fixedParam failed!"},
      {cropConfig(R"("cropMode": 0, "width": 0, "height": 5, "isIgnoreSmallImg": 0)"),
       "CropNode node get param error!"},
      {cropConfig(R"("cropMode": 0, "width": 5, "height": 5, "isIgnoreSmallImg": 0)"),
       "CropNode node get isIgnoreSmallImg failed!"},
  });

  // Mode 1 and 2 need no crop size; elements that are not numbers are skipped before the count is checked.
  EXPECT_TRUE(NodeHarness(cropConfig(R"("cropMode": 1, "width": 0, "height": 0)")));
  // Dropping "a" leaves four numbers, which is the count that mode 2 needs.
  EXPECT_TRUE(NodeHarness(cropConfig(R"("cropMode": 2, "sideParam": [1, "a", 2, 3, 4])")));
}

// Mode 0 centres the crop and rounds down: (639 − 224) / 2 = 207 and (479 − 224) / 2 = 127. Mode 1
// cuts fractions off the sides: 0.25 × 100 = 25 from the left, 0.125 × 80 = 10 from the top,
// leaving 50 × 40. Mode 2 takes x, y, width and height as they are; with isIgnoreSmallImg an image
// too small for them comes through whole.
TEST(CropNode, CutsAViewOfTheRectangleEachModeDescribes) {
  const struct {
    const char* members;
    int cols, rows;
    cv::Rect expected;
  } cases[] = {
      {R"("cropMode": 0, "width": 224, "height": 224)", 640, 480, {208, 128, 224, 224}},
      {R"("cropMode": 0, "width": 224, "height": 224)", 639, 479, {207, 127, 224, 224}},
      {R"("cropMode": 0, "width": 224, "height": 224)", 224, 224, {0, 0, 224, 224}},
      // Left and right are cut from the columns, top and bottom from the rows.
      {R"("cropMode": 1, "sideRatio": [0.25, 0.25, 0.125, 0.375])", 100, 80, {25, 10, 50, 40}},
      {R"("cropMode": 1, "sideRatio": [0, 0, 0, 0])", 30, 20, {0, 0, 30, 20}},
      {R"("cropMode": 2, "sideParam": [10, 20, 100, 50])", 640, 480, {10, 20, 100, 50}},
      {R"("cropMode": 2, "sideParam": [0, 0, 100, 100])", 100, 100, {0, 0, 100, 100}},
      {R"("cropMode": 2, "sideParam": [10, 20, 100, 50], "isIgnoreSmallImg": true)",
       100,
       100,
       {0, 0, 100, 100}},
  };
  for (const auto& c : cases) {
    NodeHarness crop(cropConfig(c.members));
    ASSERT_TRUE(crop) << c.members;
    // The test keeps its own header on the pixels, so the data pointers can still be compared
    // after the node has taken the stream's entry.
    const cv::Mat image = positions(c.cols, c.rows);
    crop.stream.setMat("image", image);
    ASSERT_EQ(crop.run({"image"}, {"a", "b"}), 0) << c.members;
    EXPECT_EQ(crop.stream.find("image"), nullptr) << "taken by default";
    for (const char* output : {"a", "b"}) {
      cv::Mat out;
      ASSERT_TRUE(crop.stream.getMat(output, out));
      EXPECT_EQ(out.size(), c.expected.size()) << c.members;
      // A crop of the right size from the wrong place would pass the size check, but not this one.
      EXPECT_EQ(out.at<int32_t>(0, 0), c.expected.y * 10000 + c.expected.x) << c.members;
      EXPECT_EQ(out.data, image.ptr(c.expected.y, c.expected.x)) << "a view, not a copy";
    }
  }
}

// These configs pass init and fail only at run time, even a negative width or the unknown mode 3.
// Ratios adding up to 1, or a hair more, fail silently, while 0.6 + 0.6 gives a message. So does
// 0.495 + 0.5, which leaves half a pixel of 100. isIgnoreSmallImg excuses a rectangle that is too
// large, but not a negative corner, a start beyond the image or an empty width.
TEST(CropNode, RefusesRectanglesOutsideTheImageSilentlyOrWithAMessageAsEachRuleSays) {
  const struct {
    const char* members;
    int cols, rows;
    const char* message;  // "" for a refusal without a message
  } cases[] = {
      {R"("cropMode": 0, "width": 224, "height": 224)", 200, 480, ""},
      {R"("cropMode": 0, "width": -4, "height": 10)", 200, 480, "CropNode node crop size is negative!"},
      {R"("cropMode": 1, "sideRatio": [0.5, 0.5, 0.1, 0.1])", 100, 100, ""},
      {R"("cropMode": 1, "sideRatio": [0.1, 0.1, 0.3, 0.7000001])", 100, 100, ""},
      {R"("cropMode": 1, "sideRatio": [0.6, 0.6, 0, 0])", 100, 100,
       "CropNode node sideRatio leaves no rectangle inside the image!"},
      {R"("cropMode": 1, "sideRatio": [0.495, 0.5, 0, 0])", 100, 100,
       "CropNode node sideRatio leaves no rectangle inside the image!"},
      {R"("cropMode": 1, "sideRatio": [-0.2, 0.1, 0, 0])", 100, 100,
       "CropNode node sideRatio value outside 0 to 1!"},
      {R"("cropMode": 2, "sideParam": [10, 20, 100, 50])", 100, 100, "CropNode node param error"},
      {R"("cropMode": 2, "sideParam": [101, 0, 1, 1], "isIgnoreSmallImg": true)", 100, 100,
       "CropNode node param error"},
      {R"("cropMode": 2, "sideParam": [0, 0, 0, 5], "isIgnoreSmallImg": true)", 100, 100,
       "CropNode node param error"},
      // x + width would leave the int range; the test is made on the difference.
      {R"("cropMode": 2, "sideParam": [10, 0, 2147483647, 5])", 100, 100, "CropNode node param error"},
      {R"("cropMode": 2, "sideParam": [-1, 0, 5, 5], "isIgnoreSmallImg": true)", 100, 100,
       "CropNode node sideParam is negative!"},
      {R"("cropMode": 3)", 100, 100, ""},
  };
  for (const auto& c : cases) {
    // A fresh log for each case, so the count below covers this case alone.
    const CapturedLog log;
    NodeHarness crop(cropConfig(c.members));
    ASSERT_TRUE(crop) << c.members;
    crop.stream.setMat("image", positions(c.cols, c.rows));
    EXPECT_EQ(crop.run({"image"}, {"out"}), 8) << c.members;
    EXPECT_EQ(crop.error(), c.message) << c.members;
    EXPECT_EQ(log.entries().size(), std::string(c.message).empty() ? 0u : 1u) << c.members;
    EXPECT_EQ(crop.stream.size(), 0u) << "the input is taken before any check, nothing is written";
  }
}

TEST(CropNode, LeavesItsInputWhenToldAndSharesItsPixels) {
  // With needPopData false the input is read and left in place, and the message for a missing
  // input says "get" where the default says "pop".
  NodeHarness crop(cropConfig(R"("cropMode": 2, "sideParam": [1, 1, 2, 2], "needPopData": false)"));
  ASSERT_TRUE(crop);
  EXPECT_EQ(crop.run({"image"}, {"out"}), 8);
  EXPECT_EQ(crop.error(), "CropNode node get input data failed!");

  // The same node works once its input is there; the earlier failure does not block later runs.
  crop.stream.setMat("image", positions(4, 4));
  ASSERT_EQ(crop.run({"image"}, {"out"}), 0);
  cv::Mat image, out;
  ASSERT_TRUE(crop.stream.getMat("image", image));
  ASSERT_TRUE(crop.stream.getMat("out", out));
  // Element (0, 0) of the crop is element (1, 1) of the image. The write shows up there because
  // both headers point at the same pixels, so whoever changes a crop changes the image that was
  // left in the stream.
  out.at<int32_t>(0, 0) = -1;
  EXPECT_EQ(image.at<int32_t>(1, 1), -1);

  NodeHarness popping(cropConfig(R"("cropMode": 2, "sideParam": [1, 1, 2, 2])"));
  EXPECT_EQ(popping.run({"image"}, {"out"}), 8);
  EXPECT_EQ(popping.error(), "CropNode node pop input data failed!");
  popping.stream.set("image", FloatVec{1});
  EXPECT_EQ(popping.run({"image"}, {"out"}), 8);
  EXPECT_EQ(popping.stream.getType("image"), VarType_FloatVec) << "a value of another kind stays";
  EXPECT_EQ(popping.run({}, {"out"}), 8);
  EXPECT_EQ(popping.error(), "CropNode node pop input data failed!") << "the first error is held";
  // The missing name needs a node that has not failed yet, since the one above still reports its
  // first error.
  NodeHarness unnamed(cropConfig(R"("cropMode": 2)"));
  EXPECT_EQ(unnamed.run({}, {"out"}), 8);
  EXPECT_EQ(unnamed.error(), "Crop node inputNames size is 0!");
}

// Mode 1 puts the inputs side by side: widths 100 and 50 give 150, with the seam between columns
// 99 and 100. Mode 0 stacks them in the order of the names. Without any input names the run
// succeeds and writes an empty matrix.
TEST(ConcatNode, JoinsItsInputsInOrderSideBySideOrStacked) {
  NodeHarness horizontal(R"({"nodeType": "ConcatNode", "concatMode": 1})");
  ASSERT_TRUE(horizontal);
  horizontal.stream.setMat("a", cv::Mat(32, 100, CV_8UC3, cv::Scalar(1, 2, 3)));
  horizontal.stream.setMat("b", cv::Mat(32, 50, CV_8UC3, cv::Scalar(4, 5, 6)));
  ASSERT_EQ(horizontal.run({"a", "b"}, {"out"}), 0);
  cv::Mat out;
  ASSERT_TRUE(horizontal.stream.getMat("out", out));
  EXPECT_EQ(out.size(), cv::Size(150, 32));
  EXPECT_EQ(out.at<cv::Vec3b>(31, 99), cv::Vec3b(1, 2, 3));
  EXPECT_EQ(out.at<cv::Vec3b>(0, 100), cv::Vec3b(4, 5, 6));
  EXPECT_EQ(horizontal.stream.size(), 1u);

  NodeHarness vertical(R"({"nodeType": "ConcatNode", "concatMode": 0})");
  vertical.stream.setMat("top", positions(3, 2));
  vertical.stream.setMat("bottom", positions(3, 1));
  ASSERT_EQ(vertical.run({"top", "bottom"}, {"out"}), 0);
  ASSERT_TRUE(vertical.stream.getMat("out", out));
  EXPECT_EQ(elements(out), (std::vector<double>{0, 1, 2, 10000, 10001, 10002, 0, 1, 2}));

  ASSERT_EQ(vertical.run({}, {"none"}), 0);
  // Here out still holds the stacked matrix, so finding it empty afterwards shows that the stored
  // empty matrix replaced it.
  ASSERT_TRUE(vertical.stream.getMat("none", out));
  EXPECT_TRUE(out.empty());
}

TEST(ConcatNode, RefusesMissingInputsUnknownModesAndSidesThatDoNotMatch) {
  expectInitRefusals({
      {R"({"nodeType": "ConcatNode"})", "CropNode node init param failed!!"},
      {R"({"nodeType": "ConcatNode", "concatMode": "1"})", "CropNode node get mode failed!"},
  });

  // Inputs are taken one after another, so a is already removed when b turns out to be absent. The
  // message names the missing one in brackets.
  NodeHarness missing(R"({"nodeType": "ConcatNode", "concatMode": 1})");
  missing.stream.setMat("a", positions(100, 32));
  EXPECT_EQ(missing.run({"a", "b"}, {"out"}), 8);
  EXPECT_EQ(missing.error(), "ConcatNode pop input data failed![b]");
  EXPECT_EQ(missing.stream.size(), 0u) << "a is gone";

  // The first input is 3 columns by 2 rows. Each second input breaks one rule: 4 columns cannot be
  // stacked, 3 rows cannot stand beside 2, and the last has the right size but another element
  // type. The unknown mode 5 fails with a matching pair and without a message.
  const struct {
    int mode;
    cv::Mat second;
    const char* message;
  } cases[] = {
      {5, positions(3, 2), ""},
      {0, positions(4, 2), "ConcatNode inputs differ in width!"},
      {1, positions(3, 3), "ConcatNode inputs differ in height!"},
      {1, cv::Mat(2, 3, CV_8U), "ConcatNode inputs differ in element type or are not two-dimensional!"},
  };
  for (const auto& c : cases) {
    NodeHarness concat(R"({"nodeType": "ConcatNode", "concatMode": )" + std::to_string(c.mode) + "}");
    concat.stream.setMat("a", positions(3, 2));
    concat.stream.setMat("b", c.second);
    EXPECT_EQ(concat.run({"a", "b"}, {"out"}), 8) << c.message;
    EXPECT_EQ(concat.error(), c.message);
    EXPECT_EQ(concat.stream.size(), 0u);
  }
}

}  // namespace
}  // namespace vindral::test
