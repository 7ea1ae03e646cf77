/*
 * Feeds small hand-made values to four nodes, two that answer with an angle, one that rotates an
 * image and one that scales a quadrilateral, and compares results, error texts and what stays in
 * the stream. Each run builds a fresh harness from a JSON config and input names, sets those names
 * in its stream, runs it and reads "out". A result of 0 means success and 8 a refusal. Expected
 * messages are matched in full, so rewording one in a node breaks its case here.
 */
#include <cmath>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "support/NodeHarness.h"
#include "support/TestSupport.h"

namespace vindral {
namespace {

using test::NodeHarness;

TEST(AngleNormalizeNode, VotesForTheMostFrequentClass) {
  struct Case {
    FloatTwoDimVec rows;
    FloatVec expected;
  };
  // The answer is the winning class times 90 degrees, then the mean score of the rows that voted
  // for it. In the first case two rows pick class 1 and one picks class 0, giving 90 and (0.7 +
  // 0.6) / 2 = 0.65; the losing row's 0.9 does not count.
  const Case cases[] = {
      {{{0.1f, 0.7f, 0.1f, 0.1f}, {0.2f, 0.6f, 0.1f, 0.1f}, {0.9f, 0.0f, 0.05f, 0.05f}}, {90, 0.65f}},
      {{{0.1f, 0.1f, 0.8f, 0.0f}, {0.1f, 0.1f, 0.0f, 0.8f}}, {180, 0.8f}},  // equal votes: the lower class
      {{{0.25f, 0.25f, 0.25f, 0.25f}}, {0, 0.25f}},                         // equal scores vote for class 0
  };
  for (const Case& c : cases) {
    NodeHarness vote(R"({"nodeType": "AngleNormalizeNode"})", {"scores"});
    vote.stream.set("scores", c.rows);
    ASSERT_EQ(vote.run(), 0);
    const FloatVec out = test::valueAt<FloatVec>(vote.stream, "out");
    ASSERT_EQ(out.size(), 2u);
    EXPECT_FLOAT_EQ(out[0], c.expected[0]);
    EXPECT_FLOAT_EQ(out[1], c.expected[1]);
    EXPECT_EQ(vote.stream.find("scores"), nullptr);
  }
}

TEST(AngleNormalizeNode, RefusesRowsThatDoNotFitTheVote) {
  const test::CapturedLog log;
  struct Case {
    FloatTwoDimVec rows;
    std::string message;
  };
  // In the first case the fifth score wins, an index beyond the four classes. No rows at all and a
  // single empty row share one message. In the last case the second row's winner, index 3, lies
  // outside the first row's two scores.
  const Case cases[] = {
      {{{0, 0, 0, 0, 1}}, "AngleNormalizeNode node Data out of bounds"},
      {{}, "AngleNormalizeNode node score rows are empty!"},
      {{{}}, "AngleNormalizeNode node score rows are empty!"},
      {{{0.1f, 0.9f}, {0.1f, 0.2f, 0.3f, 0.9f}}, "AngleNormalizeNode node score rows differ in length!"},
  };
  for (const Case& c : cases) {
    NodeHarness vote(R"({"nodeType": "AngleNormalizeNode"})", {"scores"});
    vote.stream.set("scores", c.rows);
    EXPECT_EQ(vote.run(), 8) << c.message;
    EXPECT_EQ(vote.error(), c.message);
    // The harness is new for each case, so a value under "out" could come only from this refused
    // run.
    EXPECT_EQ(vote.stream.find("out"), nullptr);
  }
}

// The buffer holds two floats whatever `dims` says, so a case can vary the claimed shape without
// changing the data.
ZETensor twoScores(float upright, float upsideDown, std::array<int32_t, 4> dims = {1, 2, 1, 1}) {
  ZETensor tensor;
  std::copy(dims.begin(), dims.end(), tensor.params.dims);
  tensor.params.type = TensorType_Float32;
  tensor.data = SharedBuffer::allocate(2 * sizeof(float));
  tensor.data.as<float>()[0] = upright;
  tensor.data.as<float>()[1] = upsideDown;
  return tensor;
}

TEST(OcrDirectRecPostNode, GivesOneEightyOnlyForAConfidentUpsideDownScore) {
  const test::CapturedLog log;
  struct Case {
    TensorVec tensors;
    int result;
    float direction;
    std::string message;
  };
  ZETensor integers = twoScores(0.1f, 0.9f);
  integers.params.type = TensorType_Int32;
  ZETensor shortData = twoScores(0.1f, 0.9f);
  shortData.data = SharedBuffer::allocate(sizeof(float));
  // The accepted shapes have two elements in their first two dims, 1 × 2 or 2 × 1. The shape 1 × 1
  // × 2 also holds two floats but is refused. The direction given in refused cases is a filler
  // that is not compared.
  const Case cases[] = {
      {{twoScores(0.1f, 0.9f)}, 0, 180.0f, ""},
      {{twoScores(0.2f, 0.8f)}, 0, 0.0f, ""},  // 0.8 is not above 0.85
      {{twoScores(0.5f, 0.5f)}, 0, 0.0f, ""},
      {{twoScores(0.1f, 0.9f, {2, 1, 1, 1})}, 0, 180.0f, ""},
      {{twoScores(0.1f, 0.9f, {1, 1, 2, 1})}, 8, 0, "OcrDirectRecPost node element num error"},
      {{}, 8, 0, "OcrDirectRecPost node inputTensors is empty!"},
      {{ZETensor{}}, 8, 0, "OcrDirectRecPost node outData is nullptr!"},
      {{integers}, 8, 0, "OcrDirectRecPost node output is not two float32 values!"},
      {{shortData}, 8, 0, "OcrDirectRecPost node output is not two float32 values!"},
  };
  for (const Case& c : cases) {
    NodeHarness direction(R"({"nodeType": "OCRDirectRecPostNode"})", {"scores"});
    direction.stream.set("scores", c.tensors);
    ASSERT_EQ(direction.run(), c.result) << c.message;
    EXPECT_EQ(direction.error(), c.message);
    if (c.result == 0) {
      EXPECT_EQ(test::valueAt<float>(direction.stream, "out"), c.direction);
    }
  }
  // The pair that gave 0 under the default threshold now gives 180, because 0.8 is above 0.5.
  NodeHarness lenient(R"({"nodeType": "OCRDirectRecPostNode", "threshold": 0.5})", {"scores"});
  lenient.stream.set("scores", TensorVec{twoScores(0.2f, 0.8f)});
  ASSERT_EQ(lenient.run(), 0);
  EXPECT_EQ(test::valueAt<float>(lenient.stream, "out"), 180.0f);
  test::expectInitRefusals({
      {R"({"nodeType": "OCRDirectRecPostNode", "threshold": "high"})",
       "OcrDirectRecPost Node get threshold failed!", "OcrDirectRecPostNode"},
  });
}

/// An InputData over a copy of `image`, its rows `stride` bytes apart.
InputData imageRecord(const cv::Mat& image, int stride = 0) {
  InputData record;
  record.width = image.cols;
  record.height = image.rows;
  record.channel = image.channels();
  record.stride = stride;
  const size_t rowBytes = static_cast<size_t>(image.cols) * image.elemSize();
  // A stride of 0 means packed rows here, and the record keeps the 0. Any other stride must be at
  // least `rowBytes`, or the rows would overlap and the last copy would run past the buffer.
  const size_t step = stride == 0 ? rowBytes : static_cast<size_t>(stride);
  record.pData = SharedBuffer::allocate(step * static_cast<size_t>(image.rows));
  // Gives the bytes between rows a known value, so a reader that ignores the stride picks up 0xEE
  // as pixels and fails the comparison.
  std::fill_n(record.pData.as<uchar>(), record.pData.size(), uchar{0xEE});
  for (int y = 0; y < image.rows; ++y)
    std::copy_n(image.ptr<uchar>(y), rowBytes, record.pData.as<uchar>() + static_cast<size_t>(y) * step);
  return record;
}

TEST(RotationNode, FoldsTheAngleAndHonoursTheRowStride) {
  cv::Mat image(50, 100, CV_8UC3);
  cv::randu(image, 0, 255);
  struct Case {
    float angle;
    float applied;
  };
  // The diagonals fold to within 45 degrees: 135 − 180 = −45, 225 − 180 = 45 and 315 − 360 = −45.
  // The other angles are applied as given, 180 and 270 included.
  const Case cases[] = {{135, -45}, {225, 45}, {315, -45}, {180, 180}, {270, 270}, {45, 45}, {-30, -30}};
  for (const Case& c : cases) {
    NodeHarness rotate(R"({"nodeType": "RotationNode"})", {"angle", "image"});
    rotate.stream.set("angle", c.angle);
    rotate.stream.set("image", imageRecord(image, 304));  // 4 bytes of padding after every row
    ASSERT_EQ(rotate.run(), 0) << rotate.error();
    // The image library's rotation about (50, 25), centred on a canvas that holds all of it.
    const double r = c.applied * 3.141592653589793 / 180, s = std::fabs(std::sin(r)),
                 co = std::fabs(std::cos(r));
    // At 45 degrees both sides are 150 × 0.7071 = 106.07, rounded up to 107. Rounding up is
    // sensitive to the last bits: the sine computed for 180 degrees is about 1.2e-16 rather than
    // 0, which can add a pixel. Sizes are compared exactly, so keep this arithmetic in double.
    const cv::Size canvas(static_cast<int>(std::ceil(100 * co + 50 * s)),
                          static_cast<int>(std::ceil(100 * s + 50 * co)));
    cv::Mat matrix = cv::getRotationMatrix2D(cv::Point2f(50, 25), c.applied, 1.0);
    // Moves the rotation centre to the middle of the canvas: at 45 degrees x shifts by (107 − 100)
    // / 2 = 3.5, from 50 to 53.5.
    matrix.at<double>(0, 2) += (canvas.width - 100) * 0.5;
    matrix.at<double>(1, 2) += (canvas.height - 50) * 0.5;
    cv::Mat expected;
    cv::warpAffine(image, expected, matrix, canvas, cv::INTER_LINEAR, cv::BORDER_CONSTANT, 0);
    const cv::Mat out = test::valueAt<cv::Mat>(rotate.stream, "out");
    ASSERT_EQ(out.size(), expected.size()) << c.angle;
    // The largest difference in any channel must be 0, so the interpolation and border settings
    // above have to match the node's exactly.
    EXPECT_EQ(cv::norm(out, expected, cv::NORM_INF), 0) << c.angle;
    EXPECT_NE(rotate.stream.find("image"), nullptr);
  }
}

TEST(RotationNode, RefusesRecordsWithoutUsablePixels) {
  const test::CapturedLog log;
  const cv::Mat image(10, 20, CV_8UC1, cv::Scalar(9));
  InputData small = imageRecord(image);
  // The image needs 20 × 10 = 200 bytes, so this buffer is one byte short.
  small.pData = SharedBuffer::allocate(199);
  InputData none = imageRecord(image);
  none.pData.reset();
  InputData narrowStride = imageRecord(image);
  // One byte less than a row of 20. The 200-byte buffer would hold ten such rows, so the stride
  // alone causes the refusal.
  narrowStride.stride = 19;
  InputData noChannel = imageRecord(image);
  noChannel.channel = 0;
  InputData empty = imageRecord(image);
  empty.height = 0;
  const std::pair<InputData, std::string> cases[] = {
      {small, "Rotation node src image buffer is absent or too small!"},
      {none, "Rotation node src image buffer is absent or too small!"},
      {narrowStride, "Rotation node src image buffer is absent or too small!"},
      {noChannel, "Rotation node src image channel error!"},
      {empty, "Rotation node src image height or width error!"},
  };
  for (const auto& [record, message] : cases) {
    NodeHarness rotate(R"({"nodeType": "RotationNode"})", {"angle", "image"});
    rotate.stream.set("angle", 10.0f);
    rotate.stream.set("image", record);
    EXPECT_EQ(rotate.run(), 8) << message;
    EXPECT_EQ(rotate.error(), message);
    EXPECT_EQ(rotate.stream.find("out"), nullptr);
  }
}

TEST(QuardScannerPostNode, ScalesFoundCornersOrAnswersWithTheWholeImage) {
  const test::CapturedLog log;
  struct Case {
    FloatVec input;
    int result;
    FloatVec expected;
  };
  // Eight corner fractions are followed by two scores. Corners count as found only when the first
  // score is the greater: 0.1 × 1000 = 100 and 0.2 × 500 = 100. Otherwise, a tie included, the
  // answer is the image's own corners with both scores 0.
  const Case cases[] = {
      {{0.1f, 0.2f, 0.9f, 0.2f, 0.9f, 0.8f, 0.1f, 0.8f, 0.7f, 0.3f},
       0,
       {100, 100, 900, 100, 900, 400, 100, 400, 0.7f, 0.3f}},
      {{0.1f, 0.2f, 0.9f, 0.2f, 0.9f, 0.8f, 0.1f, 0.8f, 0.3f, 0.7f},
       0,
       {0, 0, 1000, 0, 1000, 500, 0, 500, 0, 0}},
      {{0.1f, 0.2f, 0.9f, 0.2f, 0.9f, 0.8f, 0.1f, 0.8f, 0.5f, 0.5f},
       0,
       {0, 0, 1000, 0, 1000, 500, 0, 500, 0, 0}},
      {{0.1f, 0.2f, 0.7f}, 8, {}},
  };
  for (const Case& c : cases) {
    NodeHarness scanner(R"({"nodeType": "QuardScannerPostNode"})", {"scores", "image"});
    scanner.stream.set("scores", c.input);
    scanner.stream.set("image", test::sizeRecord(1000, 500));
    ASSERT_EQ(scanner.run(), c.result);
    // Checked before the refusal branch, because the scores are taken even when their count is
    // wrong.
    EXPECT_EQ(scanner.stream.find("scores"), nullptr);
    EXPECT_NE(scanner.stream.find("image"), nullptr);
    if (c.result != 0) {
      EXPECT_EQ(scanner.error(), "FloatArrayToRect node input size is not 10!");
      continue;
    }
    const FloatVec out = test::valueAt<FloatVec>(scanner.stream, "out");
    ASSERT_EQ(out.size(), 10u);
    for (size_t i = 0; i < 10; ++i) EXPECT_FLOAT_EQ(out[i], c.expected[i]) << i;
  }
  NodeHarness scanner(R"({"nodeType": "QuardScannerPostNode"})", {"scores", "image"});
  // Ten values pass the count check, so the zero width is what gets refused.
  scanner.stream.set("scores", FloatVec(10, 0.5f));
  scanner.stream.set("image", test::sizeRecord(0, 500));
  EXPECT_EQ(scanner.run(), 8);
  EXPECT_EQ(scanner.error(), "FloatArrayToRect node width or height invalid!");
}

}  // namespace
}  // namespace vindral
