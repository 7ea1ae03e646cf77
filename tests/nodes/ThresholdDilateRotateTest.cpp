/*
 * Checks three image nodes on small matrices whose results can be worked out by hand: binarising,
 * dilating and rotating. Each test puts matrices into a node's stream, runs it and compares
 * pixels, sizes, error texts and what is left in the stream. Pixel sharing is a central concern,
 * since a matrix header copied into the stream still refers to the caller's buffer: thresholding
 * writes into that buffer, dilation must not. The rotation tests also call the canvas size
 * function directly for values that no real image could supply.
 */
#include <limits>

#include <gtest/gtest.h>

#include "graph/image/RotatedCanvas.h"
#include "support/NodeHarness.h"
#include "support/TestSupport.h"

namespace vindral::test {
namespace {

TEST(ThresholdNode, BinarisesInPlaceSoThatSharingMatricesSeeTheChange) {
  // The second case has two bad keys and reports `thresh`, so that key is read first. `maxValue`
  // has to be a whole number, while `thresh` may be a fraction, as the node built below shows.
  expectInitRefusals({
      {R"({"nodeType": "ThresholdNode", "maxValue": 1})", "Threshold node init param failed!!"},
      {R"({"nodeType": "ThresholdNode", "thresh": "1", "maxValue": 1.5})",
       "Threshold node get thresh failed!"},
      {R"({"nodeType": "ThresholdNode", "thresh": 1, "maxValue": 1.5})",
       "Threshold node get max value failed!"},
      {R"({"nodeType": "ThresholdNode", "thresh": 1, "maxValue": 1, "thresholdType": "0"})",
       "Threshold node get type failed!"},
  });

  NodeHarness node(R"({"nodeType": "ThresholdNode", "thresh": 127.5, "maxValue": 255})");
  ASSERT_TRUE(node);
  // The threshold of 127.5 falls between two pixel values: 127 is not above it and becomes 0,
  // while 128 is and becomes 255.
  const cv::Mat image = (cv::Mat_<uint8_t>(1, 5) << 0, 127, 128, 200, 255);
  node.stream.setMat("image", image);
  ASSERT_EQ(node.run({"image"}, {"out"}), 0);
  cv::Mat out;
  ASSERT_TRUE(node.stream.getMat("out", out));
  EXPECT_EQ(elements(out), (std::vector<double>{0, 0, 255, 255, 255}));
  // `const` protects the matrix header, not the pixels behind it, so the node's writes show up
  // here. Anyone who needs the original image has to clone it beforehand.
  EXPECT_EQ(elements(image), elements(out)) << "the pixels are shared";
  EXPECT_EQ(node.stream.size(), 1u);

  // The first run took the image out of the stream, so the same node now finds nothing under that
  // name.
  EXPECT_EQ(node.run({"image"}, {"out"}), 8);
  EXPECT_EQ(node.error(), "Threshold node pop input data failed!");
  NodeHarness unnamed(R"({"nodeType": "ThresholdNode", "thresh": 1, "maxValue": 1})");
  EXPECT_EQ(unnamed.run({}, {"out"}), 8);
  EXPECT_EQ(unnamed.error(), "Threshold node inputNames size < 1!");
}

TEST(DilateNode, GrowsAPixelIntoTheElementWithoutTouchingSharedPixels) {
  // The anchors are optional but must be numbers when given. As `anchorX` is read before
  // `anchorY`, a case with both wrong reports the first.
  expectInitRefusals({
      {R"({"nodeType": "DilateNode", "kWidth": 3, "kHeight": 3})", "Dilate node init param failed!!"},
      {R"({"nodeType": "DilateNode", "shapeType": "0", "kWidth": "3", "kHeight": 3})",
       "Dilate node get shape failed!"},
      {R"({"nodeType": "DilateNode", "shapeType": 0, "kWidth": "3", "kHeight": "3"})",
       "Dilate node get ksize width value failed!"},
      {R"({"nodeType": "DilateNode", "shapeType": 0, "kWidth": 3, "kHeight": "3"})",
       "Dilate node get ksize height failed!"},
      {R"({"nodeType": "DilateNode", "shapeType": 0, "kWidth": 3, "kHeight": 3, "anchorX": "a", "anchorY": "b"})",
       "Dilate node get anchorX failed!"},
      {R"({"nodeType": "DilateNode", "shapeType": 0, "kWidth": 3, "kHeight": 3, "anchorY": "b"})",
       "Dilate node get anchorY failed!"},
  });

  NodeHarness node(R"({"nodeType": "DilateNode", "shapeType": 0, "kWidth": 3, "kHeight": 3})");
  ASSERT_TRUE(node);
  cv::Mat image = cv::Mat::zeros(7, 7, CV_8UC1);
  image.at<uint8_t>(3, 3) = 255;
  node.stream.setMat("image", image);
  node.stream.setMat("kept", image);  // another entry holding the same pixels
  ASSERT_EQ(node.run({"image"}, {"out"}), 0);
  cv::Mat out;
  ASSERT_TRUE(node.stream.getMat("out", out));
  cv::Mat expected = cv::Mat::zeros(7, 7, CV_8UC1);
  // A 3 × 3 element centred on (3, 3) reaches one pixel each way, which fills rows and columns 2
  // to 4.
  expected(cv::Rect(2, 2, 3, 3)).setTo(255);
  EXPECT_EQ(elements(out), elements(expected));
  // Unlike the threshold node, this one has to write to a buffer of its own, or the entry named
  // `kept` would change with it.
  EXPECT_EQ(cv::countNonZero(image), 1) << "the shared pixels stay as they were";

  EXPECT_EQ(node.run({"image"}, {"out"}), 8);
  EXPECT_EQ(node.error(), "Dilate node pop input data failed!");
  NodeHarness unnamed(R"({"nodeType": "DilateNode", "shapeType": 0, "kWidth": 3, "kHeight": 3})");
  EXPECT_EQ(unnamed.run({}, {"out"}), 8);
  EXPECT_EQ(unnamed.error(), "Dilate node inputNames size is 0!");
}

/// The canvas of RotateMatNode for an image of cols × rows and an angle.
cv::Size rotatedSize(int cols, int rows, float angle, bool clockwise = true) {
  // Leaving `isClockWise` out has to mean clockwise, which is why the first configuration doesn't
  // name it.
  NodeHarness node(clockwise ? R"({"nodeType": "RotateMatNode"})"
                             : R"({"nodeType": "RotateMatNode", "isClockWise": false})");
  node.stream.set("angle", angle);
  node.stream.setMat("image", cv::Mat(rows, cols, CV_8UC3, cv::Scalar(1, 2, 3)));
  // An EXPECT is needed because ASSERT cannot be used in a function that returns a value. After a
  // failed run `out` stays empty and the size returned is 0 × 0.
  EXPECT_EQ(node.run({"angle", "image"}, {"out"}), 0) << node.error();
  cv::Mat out;
  node.stream.getMat("out", out);
  return out.size();
}

TEST(RotateMatNode, EnlargesTheCanvasToHoldTheWholeTurnedImage) {
  const struct {
    int cols, rows;
    float angle;
    cv::Size canvas;
  } cases[] = {
      {640, 480, 5, {680, 534}},
      {640, 480, -5, {680, 534}},
      // cos 90° is about 6.1e-17 in double precision, which lifts w × c + h × s just above 100.
      {200, 100, 90, {101, 200}},
      {100, 100, 30, {137, 137}},
      {100, 50, 0, {100, 50}},
  };
  // For 640 × 480 at 5° the width is 640 × 0.9962 + 480 × 0.0872, about 679.4, and the height 640
  // × 0.0872 + 480 × 0.9962, about 533.95. Both are rounded up, giving 680 × 534. The direction
  // must not matter, so each case runs both ways.
  for (const auto& c : cases) {
    EXPECT_EQ(rotatedSize(c.cols, c.rows, c.angle), c.canvas) << c.angle;
    EXPECT_EQ(rotatedSize(c.cols, c.rows, c.angle, false), c.canvas) << c.angle;
  }

  cv::Size canvas;
  // At 45° the side would be about 1.41 times the largest int, which no longer fits. The function
  // has to report that rather than convert the value.
  EXPECT_FALSE(
      rotatedCanvasSize(std::numeric_limits<int>::max(), std::numeric_limits<int>::max(), 45, canvas));
  // The sine and cosine of infinity are not numbers, so no size can be derived.
  EXPECT_FALSE(rotatedCanvasSize(10, 10, std::numeric_limits<double>::infinity(), canvas));
}

TEST(RotateMatNode, TurnsClockwiseOnScreenUnlessToldOtherwiseAndKeepsPixelsAtZero) {
  // A bright block right of the centre (50, 50) of a 101 × 101 image.
  cv::Mat image = cv::Mat::zeros(101, 101, CV_8UC1);
  // The block covers columns 86 to 94 and rows 46 to 54, so its middle (90, 50) lies 40 pixels
  // right of the centre. A quarter turn takes it to row 90 or row 10 of column 50. Its width of
  // nine leaves four pixels around each probed point for interpolation and rounding.
  image(cv::Rect(86, 46, 9, 9)).setTo(200);
  for (const bool clockwise : {true, false}) {
    NodeHarness node(clockwise ? R"({"nodeType": "RotateMatNode"})"
                               : R"({"nodeType": "RotateMatNode", "isClockWise": false})");
    node.stream.set("angle", 90.0f);
    node.stream.setMat("image", image);
    ASSERT_EQ(node.run({"angle", "image"}, {"out"}), 0);
    cv::Mat out;
    ASSERT_TRUE(node.stream.getMat("out", out));
    // On screen (rows grow downwards) clockwise takes the block below the centre.
    const int below = out.at<uint8_t>(90, 50);
    const int above = out.at<uint8_t>(10, 50);
    EXPECT_EQ(below > 100, clockwise);
    EXPECT_EQ(above > 100, !clockwise);
    EXPECT_EQ(node.stream.size(), 1u);
  }

  NodeHarness still(R"({"nodeType": "RotateMatNode"})");
  // At 0° the canvas keeps its size and the pixels must come back exactly, without any blur from
  // interpolation or a shift by a fraction of a pixel.
  still.stream.set("angle", 0.0f);
  still.stream.setMat("image", image);
  ASSERT_EQ(still.run({"angle", "image"}, {"out"}), 0);
  cv::Mat out;
  ASSERT_TRUE(still.stream.getMat("out", out));
  EXPECT_EQ(elements(out), elements(image));
}

TEST(RotateMatNode, RefusesMissingInputsEmptyImagesAndAnglesThatAreNotFinite) {
  expectInitRefusals({
      {R"({"nodeType": "RotateMatNode", "isClockWise": 1})", "RotateMat node get isClockWise failed!"},
  });
  NodeHarness oneName(R"({"nodeType": "RotateMatNode"})");
  oneName.stream.set("angle", 5.0f);
  // The count of names is checked before anything is taken, so the angle survives this refusal.
  EXPECT_EQ(oneName.run({"angle"}, {"out"}), 8);
  EXPECT_EQ(oneName.error(), "RotateMat node inputNames size < 2!");
  EXPECT_EQ(oneName.stream.size(), 1u) << "the stream is not touched";

  // OpenCV sets rows and cols to -1 on a matrix of more than two dimensions. Such an image isn't
  // empty, so it gets past the first check and is refused for its size instead.
  const int sizes[] = {2, 2, 2};
  const struct {
    bool withAngle;
    float angle;
    bool withImage;
    cv::Mat image;
    const char* message;
  } cases[] = {
      {false, 0, true, cv::Mat(4, 4, CV_8UC1), "RotateMat node pop input data failed!"},
      {true, 5, false, cv::Mat(), "RotateMat node pop input data failed!"},
      {true, 5, true, cv::Mat(), "RotateMat node pop input data failed!"},
      {true, 5, true, cv::Mat(3, sizes, CV_8UC1), "RotateMat node src image height or width error!"},
      {true, NAN, true, cv::Mat(4, 4, CV_8UC1),
       "RotateMat node angle is not finite or the canvas does not fit an int!"},
      {true, INFINITY, true, cv::Mat(4, 4, CV_8UC1),
       "RotateMat node angle is not finite or the canvas does not fit an int!"},
  };
  for (const auto& c : cases) {
    NodeHarness node(R"({"nodeType": "RotateMatNode"})");
    // A missing angle, a missing image and an empty image share one text. What remains in the
    // stream tells the first apart: the image is still there when the angle was absent.
    if (c.withAngle) node.stream.set("angle", c.angle);
    if (c.withImage) node.stream.setMat("image", c.image);
    EXPECT_EQ(node.run({"angle", "image"}, {"out"}), 8) << c.message;
    EXPECT_EQ(node.error(), c.message);
    // The angle is taken first; the image goes only once the angle was there.
    EXPECT_EQ(node.stream.size(), c.withAngle ? 0u : 1u) << c.message;
  }
}

}  // namespace
}  // namespace vindral::test
