/*
 * Runs a PerspectiveTransformNode on its own through a NodeHarness: a test puts corner coordinates
 * and an image into the stream, runs the node, then reads the warped image from the stream and the
 * matrix from the run parameters. Input names are positional, corners first and image second, and
 * the node takes them in that order, which decides what a failed run leaves behind.
 */
#include <gtest/gtest.h>

#include "support/NodeHarness.h"
#include "support/TestSupport.h"

namespace vindral::test {
namespace {

const char* const kConfig =
    R"({"nodeType": "PerspectiveTransformNode", "runtimePerspectiveMatrix": "perspective"})";

/// A cols × rows 8-bit image with a different value in most pixels.
cv::Mat pattern(int cols, int rows) {
  cv::Mat image(rows, cols, CV_8UC1);
  // Along a row the value moves by 7 modulo 256 and repeats after 256 columns at the earliest, so
  // a crop that is off by one pixel does not compare equal.
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < cols; ++x) image.at<uint8_t>(y, x) = static_cast<uint8_t>((x * 7 + y * 13) % 256);
  return image;
}

TEST(PerspectiveTransformNode, InitReadsItsKeysInOrder) {
  const auto config = [](const char* members) {
    return std::string(R"({"nodeType": "PerspectiveTransformNode", )") + members + "}";
  };
  // Where a row spoils two keys, the expected message belongs to the one read first, so reordering
  // the reads in the node's init changes these results.
  expectInitRefusals({
      {config(R"("interpolationFlag": "x", "borderType": "x")"),
       "PerspectiveTransform node get perspTfFlag failed!"},
      {config(R"("borderType": 1.5, "decomp": "x")"), "PerspectiveTransform node get boderType failed!"},
      {config(R"("decomp": [], "scalarArray": 1)"), "PerspectiveTransform node get decomp failed!"},
      {config(R"("scalarArray": [1, 2, 3], "runtimePerspectiveMatrix": 1)"),
       "PerspectiveTransform node get scalarArray failed!"},
      {config(R"("scalarArray": [1, 2, 3, 4, 5])"), "PerspectiveTransform node get scalarArray failed!"},
      {config(R"("runtimePerspectiveMatrix": 1)"),
       "PerspectiveTransform node get resize runtimescale failed!"},
  });
  // Five entries of which four are numbers are accepted, while the five numbers above are refused.
  EXPECT_TRUE(NodeHarness(R"({"nodeType": "PerspectiveTransformNode", "scalarArray": [1, "a", 2, 3, 4]})"));
}

TEST(PerspectiveTransformNode, StraightensTheQuadrilateralAndPublishesItsMatrix) {
  NodeHarness node(kConfig);
  ASSERT_TRUE(node);
  const cv::Mat image = pattern(200, 100);
  // The x, y pairs run clockwise from the top left and span 100 by 50. The ninth value, 999, must
  // have no effect.
  node.stream.set("corners", FloatVec{10, 10, 110, 10, 110, 60, 10, 60, 999});
  node.stream.setMat("image", image);
  ASSERT_EQ(node.run({"corners", "image"}, {"out"}), 0);
  EXPECT_EQ(node.stream.size(), 1u) << "both inputs are taken";
  cv::Mat out;
  ASSERT_TRUE(node.stream.getMat("out", out));
  ASSERT_EQ(out.size(), cv::Size(100, 50));
  EXPECT_EQ(elements(out), elements(image(cv::Rect(10, 10, 100, 50))));

  cv::Mat matrix;
  ASSERT_TRUE(node.runParams.getMat("perspective", matrix));
  ASSERT_EQ(matrix.type(), CV_64FC1);
  // Row by row, this takes a source point to its output point: corner (10, 10) goes to (0, 0).
  const std::vector<double> translation{1, 0, -10, 0, 1, -10, 0, 0, 1};
  const std::vector<double> published = elements(matrix);
  ASSERT_EQ(published.size(), 9u);
  for (size_t i = 0; i < 9; ++i) EXPECT_NEAR(published[i], translation[i], 1e-9) << i;

  // A trapezoid: the longer of top and bottom, the longer of the sides, each truncated.
  node.stream.set("corners", FloatVec{0, 0, 100, 0, 90, 40, 10, 40});
  node.stream.setMat("image", image);
  ASSERT_EQ(node.run({"corners", "image"}, {"out"}), 0);
  ASSERT_TRUE(node.stream.getMat("out", out));
  // The top is 100 and the bottom 80, so the width is 100; both sides are sqrt(10² + 40²) = 41.23,
  // cut to 41.
  EXPECT_EQ(out.size(), cv::Size(100, 41));

  NodeHarness unpublished(R"({"nodeType": "PerspectiveTransformNode"})");
  unpublished.stream.set("corners", FloatVec{10, 10, 110, 10, 110, 60, 10, 60});
  unpublished.stream.setMat("image", image);
  ASSERT_EQ(unpublished.run({"corners", "image"}, {"out"}), 0);
  EXPECT_EQ(unpublished.runParams.size(), 0u);
}

TEST(PerspectiveTransformNode, UnmappedPixelsOfATransparentBorderAreZero) {
  NodeHarness node(R"({"nodeType": "PerspectiveTransformNode", "borderType": 5})");
  ASSERT_TRUE(node);
  // Output pixel (0, 0) comes from source (-5, -5), outside the image, and (9, 9) from (4, 4),
  // inside it. Border type 5 is OpenCV's BORDER_TRANSPARENT, which leaves unmapped destination
  // pixels as they were, so the zero depends on a destination cleared before the warp.
  node.stream.set("corners", FloatVec{-5, -5, 5, -5, 5, 5, -5, 5});
  node.stream.setMat("image", cv::Mat(10, 10, CV_8UC1, cv::Scalar(255)));
  ASSERT_EQ(node.run({"corners", "image"}, {"out"}), 0);
  cv::Mat out;
  ASSERT_TRUE(node.stream.getMat("out", out));
  ASSERT_EQ(out.size(), cv::Size(10, 10));
  EXPECT_EQ(out.at<uint8_t>(0, 0), 0);
  EXPECT_EQ(out.at<uint8_t>(9, 9), 255);
}

TEST(PerspectiveTransformNode, RefusesWhatItCannotWarpAndLeavesTakenInputsOut) {
  // The corner sets fail at different stages. A width of 0.5 is cut to 0 although the height is
  // 30; points on one diagonal have sides of about 14, pass the size check and then give a
  // singular matrix; corners at ±3e38 are finite, but the distance between them exceeds an int.
  const struct {
    FloatVec corners;
    cv::Mat image;
    const char* message;
  } cases[] = {
      {{0, 0, 1, 1, 2, 2}, pattern(20, 20), "PerspectiveTransform pData size is less than 8!"},
      {{3, 3, 3, 3, 3, 3, 3, 3}, pattern(20, 20), "PerspectiveTransform node output side is below 1!"},
      {{0, 0, 0.5f, 0, 0.5f, 30, 0, 30},
       pattern(20, 20),
       "PerspectiveTransform node output side is below 1!"},
      {{0, 0, 10, 10, 20, 20, 30, 30},
       pattern(20, 20),
       "PerspectiveTransform node perspective matrix is singular!"},
      {{0, 0, NAN, 0, 10, 10, 0, 10}, pattern(20, 20), "PerspectiveTransform node corner is not finite!"},
      {{-3e38f, 0, 3e38f, 0, 3e38f, 10, -3e38f, 10},
       pattern(20, 20),
       "PerspectiveTransform node output size does not fit an int!"},
      {{0, 0, 10, 0, 10, 10, 0, 10},
       cv::Mat(),
       "PerspectiveTransform node input image is empty or not two-dimensional!"},
  };
  for (const auto& c : cases) {
    NodeHarness node(kConfig);
    node.stream.set("corners", c.corners);
    node.stream.setMat("image", c.image);
    EXPECT_EQ(node.run({"corners", "image"}, {"out"}), 8) << c.message;
    EXPECT_EQ(node.error(), c.message);
    EXPECT_EQ(node.stream.size(), 0u) << c.message;
  }

  NodeHarness swapped(kConfig);
  swapped.stream.setMat("corners", pattern(20, 20));
  swapped.stream.set("image", FloatVec{0, 0, 10, 0, 10, 10, 0, 10});
  // The corners are fetched first and turn out to be of the wrong kind, so the run stops before it
  // removes anything.
  EXPECT_EQ(swapped.run({"corners", "image"}, {"out"}), 8);
  EXPECT_EQ(swapped.error(), "PerspectiveTransform node pop pData failed!");
  EXPECT_EQ(swapped.stream.size(), 2u) << "nothing is erased";

  NodeHarness noImage(kConfig);
  noImage.stream.set("corners", FloatVec{0, 0, 10, 0, 10, 10, 0, 10});
  EXPECT_EQ(noImage.run({"corners", "image"}, {"out"}), 8);
  EXPECT_EQ(noImage.error(), "PerspectiveTransform node pop input data failed!");
  EXPECT_EQ(noImage.stream.size(), 0u) << "the corners are gone";
  EXPECT_EQ(noImage.run({"corners"}, {"out"}), 8);

  NodeHarness oneName(kConfig);
  // The stream is empty too, yet the message is about the names: their count is checked before an
  // entry is looked up.
  EXPECT_EQ(oneName.run({"corners"}, {"out"}), 8);
  EXPECT_EQ(oneName.error(), "PerspectiveTransform node inputNames size < 2!");
}

}  // namespace
}  // namespace vindral::test
