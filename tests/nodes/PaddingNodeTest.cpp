/*
 * Checks the padding nodes from configuration to output: which key an init refusal names, where
 * borders land and what a failed run leaves behind. Most tests build a node from JSON text, put an
 * image under "in", run it and compare the stream with an expectation computed by hand or by
 * OpenCV. PaddingNode and PaddingFilterMinNode pad to a configured size, while
 * PaddingFixedMultipleNode pads each side up to a multiple. Result codes and message texts are
 * compared literally, so changing either in a node breaks these tests.
 */
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "support/NodeHarness.h"
#include "support/TestSupport.h"

namespace vindral {
namespace {

using test::NodeHarness;

// The upper bound of randu is exclusive, so integer pixels lie in 1 to 254 and none is 0.
cv::Mat noise(int cols, int rows, int type = CV_8UC3) {
  cv::Mat image(rows, cols, type);
  cv::randu(image, 1, 255);
  return image;
}

TEST(PaddingNodes, InitAcceptsKeysInOrderAndNamesTheFirstRefusedOne) {
  // Several entries hold more than one bad value, which pins the order of the checks: with width
  // and height both 0 the width is named, and isDynamicHeight is reported before isDynamicWidth. A
  // missing required key gives the general "init param failed" message instead of naming the key.
  test::expectInitRefusals({
      {R"({"nodeType": "PaddingNode", "width": 1, "height": 1, "borderType": 0})",
       "Padding node init param failed!!"},
      {R"({"nodeType": "PaddingNode", "width": 0, "height": 0, "borderType": 0, "makeBorderType": 0})",
       "Padding node get padding width failed!"},
      {R"({"nodeType": "PaddingNode", "width": 5, "height": 0, "borderType": 0, "makeBorderType": 0})",
       "Padding node get padding height failed!"},
      {R"({"nodeType": "PaddingFilterMinNode", "width": 5, "height": true, "borderType": 0, "makeBorderType": 0})",
       "Padding node get padding height failed!"},
      {R"({"nodeType": "PaddingNode", "width": 5, "height": 5, "borderType": "0", "makeBorderType": 0})",
       "Padding node get boder type failed!"},
      {R"({"nodeType": "PaddingNode", "width": 5, "height": 5, "borderType": 0, "makeBorderType": null})",
       "Padding node get makeBoderType failed!"},
      {R"({"nodeType": "PaddingNode", "width": 5, "height": 5, "borderType": 0, "makeBorderType": 0,
           "scalarArray": [1, 2, 3]})",
       "Padding node get scalar array failed!"},
      {R"({"nodeType": "PaddingNode", "width": 5, "height": 5, "borderType": 0, "makeBorderType": 0,
           "scalarArray": [1, 2, 3, 4, 5]})",
       "Padding node get scalar array failed!"},
      {R"({"nodeType": "PaddingFilterMinNode", "width": 5, "height": 5, "borderType": 0, "makeBorderType": 0,
           "isDynamicHeight": 1, "isDynamicWidth": 1})",
       "Padding node get isDynamicHeight failed!"},
      {R"({"nodeType": "PaddingFilterMinNode", "width": 5, "height": 5, "borderType": 0, "makeBorderType": 0,
           "isDynamicWidth": 1})",
       "Padding node get isDynamicWidth failed!"},
      {R"({"nodeType": "PaddingFixedMultipleNode", "borderType": 0, "makeBorderType": 0})",
       "PaddingDynamicDataNode node init param failed!!"},
      {R"({"nodeType": "PaddingFixedMultipleNode", "fixedMultiple": 0, "borderType": 0, "makeBorderType": 0})",
       "PaddingDynamicDataNode node get padding dataMultiple failed!"},
      {R"({"nodeType": "PaddingFixedMultipleNode", "fixedMultiple": 4, "borderType": 0.5, "makeBorderType": 0})",
       "PaddingDynamicDataNode node get boder type failed!"},
      {R"({"nodeType": "PaddingFixedMultipleNode", "fixedMultiple": 4, "borderType": 0, "makeBorderType": []})",
       "PaddingDynamicDataNode node get makeBoderType failed!"},
      {R"({"nodeType": "PaddingFixedMultipleNode", "fixedMultiple": 4, "borderType": 0, "makeBorderType": 0,
           "scalarArray": [1, "a", 2, 3]})",
       "PaddingDynamicDataNode node get scalar array failed!"},
  });
  // Elements that are not numbers are skipped before counting.
  EXPECT_TRUE(NodeHarness(
      R"({"nodeType": "PaddingNode", "width": 5, "height": 5, "borderType": 0, "makeBorderType": 0,
                        "scalarArray": [1, "a", 2, 3, 4]})"));
}

// The last four numbers are the expected border widths in pixels, in the argument order of
// cv::copyMakeBorder.
struct PadCase {
  std::string config;
  int cols, rows;
  int top, bottom, left, right;
};

// The four scalar values differ, so a border with swapped channels would not match.
std::string paddingTo(int width, int height, int placement, int borderType = 0) {
  return R"({"nodeType": "PaddingNode", "width": )" + std::to_string(width) + R"(, "height": )" +
         std::to_string(height) + R"(, "borderType": )" + std::to_string(borderType) +
         R"(, "makeBorderType": )" + std::to_string(placement) + R"(, "scalarArray": [7, 8, 9, 10]})";
}

TEST(PaddingNodes, BordersGoWhereThePlacementSaysInTheConfiguredColour) {
  const std::string fixed32 =
      R"({"nodeType": "PaddingFixedMultipleNode", "fixedMultiple": 32, "borderType": 0, "scalarArray": [7, 8, 9, 10],
          "makeBorderType": )";
  const std::string filterMin =
      R"({"nodeType": "PaddingFilterMinNode", "width": 100, "height": 100, "borderType": 0, "makeBorderType": 0,
          "scalarArray": [7, 8, 9, 10], "isDynamicWidth": true})";
  // A 97 × 96 image padded to 100 × 100 needs 3 columns and 4 rows. Placement 0 centres it and
  // gives the odd pixel to the right (1 and 2, rows 2 and 2), 1 puts everything at the bottom and
  // right, 2 at the top and left, and 5 adds nothing. With a multiple of 32, 100 × 64 grows to 128
  // × 64, and 101 × 70 to 128 × 96, so 27 columns split 13 and 14 and 26 rows 13 and 13.
  const PadCase cases[] = {
      {paddingTo(100, 100, 0), 97, 96, 2, 2, 1, 2}, {paddingTo(100, 100, 1), 97, 96, 0, 4, 0, 3},
      {paddingTo(100, 100, 2), 97, 96, 4, 0, 3, 0}, {paddingTo(100, 100, 5), 97, 96, 0, 0, 0, 0},
      {paddingTo(97, 96, 0), 97, 96, 0, 0, 0, 0},   {filterMin, 97, 96, 2, 2, 1, 2},
      {fixed32 + "1}", 100, 64, 0, 0, 0, 28},       {fixed32 + "0}", 101, 70, 13, 13, 13, 14},
  };
  for (const PadCase& c : cases) {
    NodeHarness run(c.config);
    ASSERT_TRUE(run) << c.config;
    const cv::Mat image = noise(c.cols, c.rows);
    run.stream.setMat("in", image);
    ASSERT_EQ(run.run({"in"}, {"out", "copy"}), 0) << c.config;
    cv::Mat expected;
    cv::copyMakeBorder(image, expected, c.top, c.bottom, c.left, c.right, cv::BORDER_CONSTANT,
                       cv::Scalar(7, 8, 9, 10));
    EXPECT_TRUE(test::sameMat(run.mat(), expected)) << c.config;
    // Both output names refer to the same pixels, so writing through one changes the other.
    EXPECT_EQ(run.mat().data, run.mat("copy").data);
    // A successful run also takes its input off the stream.
    EXPECT_EQ(run.stream.find("in"), nullptr);
  }
}

// Without BORDER_ISOLATED, copyMakeBorder fills the border of a submatrix from the surrounding
// parent pixels. The view sits 10 pixels inside a parent filled with 200, so such a leak would
// raise the count of 200s.
TEST(PaddingNodes, AViewIsPaddedWithTheBorderNotItsParentsPixels) {
  const cv::Mat parent(40, 40, CV_8UC1, cv::Scalar(200));
  const cv::Mat view = parent(cv::Rect(10, 10, 6, 5));
  const std::pair<std::string, int> cases[] = {
      {paddingTo(10, 10, 0), 10},
      {R"({"nodeType": "PaddingFixedMultipleNode", "fixedMultiple": 8, "borderType": 0, "makeBorderType": 0,
           "scalarArray": [7, 0, 0, 0]})",
       8},
  };
  // The view holds 6 × 5 = 30 pixels, which leaves 100 − 30 = 70 border pixels at side 10 and 64 −
  // 30 = 34 at side 8.
  for (const auto& [config, side] : cases) {
    NodeHarness run(config);
    run.stream.setMat("in", view);
    ASSERT_EQ(run.run(), 0);
    const cv::Mat out = run.mat();
    ASSERT_EQ(out.size(), cv::Size(side, side)) << config;
    EXPECT_EQ(cv::countNonZero(out == 200), 30) << config;  // the view's own pixels only
    EXPECT_EQ(cv::countNonZero(out == 7), side * side - 30) << config;
  }
}

struct RefusalCase {
  std::string config;
  cv::Mat input;
  int result;
  const char* message;  ///< or the prefix of an exception report
};

TEST(PaddingNodes, RefusalsConsumeTheInputAndWriteNothing) {
  const test::CapturedLog log;
  const std::string fixed =
      R"({"nodeType": "PaddingFixedMultipleNode", "borderType": 0, "makeBorderType": 1, "fixedMultiple": )";
  const std::string filterMin =
      R"({"nodeType": "PaddingFilterMinNode", "width": 320, "height": 32, "borderType": 0, "makeBorderType": 0,
          "isDynamicWidth": true})";
  // The dynamic width does not relax the height, so 300 × 40 is refused against 32 rows. An empty
  // image gives 8 from PaddingNode but 5 from the fixed-multiple node. The negative multiple
  // passes init, which refuses 0, and fails only when the node runs.
  const RefusalCase cases[] = {
      {paddingTo(100, 100, 0), noise(101, 100), 5, "Padding node input size param error!"},
      {paddingTo(100, 100, 0), noise(100, 101), 5, "Padding node input size param error!"},
      {filterMin, noise(300, 40), 5, "Padding node input size param error!"},
      {paddingTo(100, 100, 0), cv::Mat(0, 0, CV_8UC3), 8, "Padding node input data is empty!"},
      {paddingTo(100, 100, 0, 4), cv::Mat(0, 5, CV_8UC1), 8, "Padding node input data is empty!"},
      {fixed + "32}", cv::Mat(), 5, "PaddingDynamicDataNode node input size param error ,is 0!"},
      {fixed + "-2147483648}", noise(3, 3), 8, "PaddingDynamicDataNode node padding size is out of range!"},
  };
  for (const RefusalCase& c : cases) {
    NodeHarness run(c.config);
    ASSERT_TRUE(run) << c.config;
    run.stream.setMat("in", c.input);
    EXPECT_EQ(run.run(), c.result) << c.config;
    // The log is shared by all cases, so only its newest entry belongs to this run; rfind from
    // position 0 tests for a prefix.
    EXPECT_EQ(log.entries().back().text.rfind(c.message, 0), 0u) << log.entries().back().text;
    // An empty stream shows both that the input was taken and that no output was stored.
    EXPECT_EQ(run.stream.size(), 0u) << c.config;
  }
  // With no input names, or with a name the stream does not hold, the run fails before any image
  // is examined; here the text is read from the node's error holder.
  NodeHarness none(paddingTo(5, 5, 0));
  EXPECT_EQ(none.run({}), 8);
  EXPECT_EQ(none.error(), "Padding node inputNames size is 0!");
  NodeHarness absent(fixed + "4}");
  EXPECT_EQ(absent.run(), 8);
  EXPECT_EQ(absent.error(), "PaddingDynamicDataNode node pop input data failed!");
}

// Width 500 exceeds the configured 320, yet the run succeeds because that side is dynamic. The
// equal data pointers show that the image is handed on without a copy.
TEST(PaddingNodes, AnImageWiderAlongADynamicSidePassesThroughWhole) {
  NodeHarness run(R"({"nodeType": "PaddingFilterMinNode", "width": 320, "height": 32, "borderType": 0,
                  "makeBorderType": 0, "isDynamicWidth": true})");
  const cv::Mat wide = noise(500, 20);
  run.stream.setMat("in", wide);
  ASSERT_EQ(run.run(), 0);
  EXPECT_EQ(run.mat().data, wide.data);  // not padded to 32 rows either
  EXPECT_EQ(run.mat().size(), wide.size());
}

}  // namespace
}  // namespace vindral
