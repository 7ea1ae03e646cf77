/*
 * Checks the nodes that change pixel values, channel order or layout without changing the image
 * size: ConvertToNode, NormalizeByChannelNode, CvArithmeticNode, TransposeNode and, in the shared
 * tests, CvtColorNode. A test builds a node from a JSON text, places a matrix under "in", runs it
 * and compares the result with hand-worked numbers or with OpenCV's own functions. The last two
 * tests hold for all five nodes: an entry that is not a matrix stays in the stream, and pixels
 * shared with another entry keep their values.
 */
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "support/NodeHarness.h"
#include "support/TestSupport.h"

namespace vindral {
namespace {

using test::NodeHarness;

cv::Mat noise(int cols, int rows, int type) {
  cv::Mat image(rows, cols, type);
  // The upper bound of cv::randu is exclusive, so 8-bit images get the full range 0 to 255.
  cv::randu(image, 0, 256);
  return image;
}

TEST(PixelNodes, InitNamesTheFirstKeyItCannotRead) {
  // A missing required key gives the general "init param failed" text, and a key of the wrong type
  // gives its own. Where several keys are wrong, the first one read is reported: ConvertToNode
  // reads rtype, then beta, then alpha. For NormalizeByChannelNode the text about beta belongs to
  // the key "scale" and the text about alpha to "bias".
  test::expectInitRefusals({
      {R"({"nodeType": "ConvertToNode", "rtype": 5, "beta": 0})", "ConvertTo node init param failed!!"},
      {R"({"nodeType": "ConvertToNode", "rtype": "5", "beta": "x", "alpha": 1})",
       "ConvertTo node get rType failed!"},
      {R"({"nodeType": "ConvertToNode", "rtype": 5, "beta": "x", "alpha": "x"})",
       "ConvertTo node get beta failed!"},
      {R"({"nodeType": "ConvertToNode", "rtype": 5, "beta": 0, "alpha": "x"})",
       "ConvertTo node get alpha failed!"},
      {R"({"nodeType": "ConvertToNode", "rtype": 5, "beta": 0, "alpha": 1, "useMaxPixelScale": 1})",
       "ConvertTo node get useMaxPixelScale failed!"},
      {R"({"nodeType": "NormalizeByChannelNode", "rtype": 5, "scale": [1]})",
       "NormalizeByChannle node init param failed!!"},
      {R"({"nodeType": "NormalizeByChannelNode", "rtype": [], "scale": [1], "bias": [1]})",
       "NormalizeByChannle node get rType failed!"},
      {R"({"nodeType": "NormalizeByChannelNode", "rtype": 5, "scale": 1, "bias": 1})",
       "NormalizeByChannle node get beta failed!"},
      {R"({"nodeType": "NormalizeByChannelNode", "rtype": 5, "scale": [1], "bias": 1})",
       "NormalizeByChannle node get alpha failed!"},
      {R"({"nodeType": "CvArithmeticNode", "mathArithmetic": 0})",
       "CvArithmeticNode node init param failed!!"},
      {R"({"nodeType": "CvArithmeticNode", "mathArithmetic": "add", "scalarArray": [1, 2, 3, 4]})",
       "CvArithmeticNode node get arithmeticType failed!"},
      {R"({"nodeType": "CvArithmeticNode", "mathArithmetic": 0, "scalarArray": [1, 2, 3]})",
       "CvArithmeticNode node get scalar array failed!"},
      {R"({"nodeType": "TransposeNode"})", "Transpose node init param failed!!"},
      {R"({"nodeType": "TransposeNode", "count": 2.5})", "Transpose node get count name failed!"},
  });
}

TEST(ConvertToNode, ScalesByAlphaOrByTheLargestValueAndAddsBeta) {
  const cv::Mat image = (cv::Mat_<uchar>(1, 4) << 0, 51, 200, 255);
  const cv::Mat dim = (cv::Mat_<cv::Vec3b>(1, 2) << cv::Vec3b(10, 200, 30), cv::Vec3b(0, 100, 50));
  // The first alpha is 1/255, so 51 becomes 0.2. In the second case the largest value over all
  // channels is 200, so 10 becomes 10 / 200 + 1 = 1.05 and 100 becomes 1.5; with alpha 7 the first
  // would be 71. In the third, 200 * 2 = 400 is clamped to 255.
  struct Case {
    std::string config;
    cv::Mat input;
    cv::Mat expected;
  } cases[] = {
      {R"({"rtype": 5, "alpha": 0.00392156862745098, "beta": 0})", image,
       (cv::Mat_<float>(1, 4) << 0.0f, 0.2f, 200 / 255.0f, 1.0f)},
      // The largest value of every channel; alpha is not used then, beta is.
      {R"({"rtype": 5, "alpha": 7, "beta": 1, "useMaxPixelScale": true})", dim,
       (cv::Mat_<cv::Vec3f>(1, 2) << cv::Vec3f(1.05f, 2.0f, 1.15f), cv::Vec3f(1.0f, 1.5f, 1.25f))},
      // Saturated to the target type; a negative type keeps the input's.
      {R"({"rtype": -1, "alpha": 2, "beta": 0})", image, (cv::Mat_<uchar>(1, 4) << 0, 102, 255, 255)},
  };
  for (Case& c : cases) {
    // The cases leave out nodeType; substr(1) drops their opening brace so that the members can
    // follow it.
    NodeHarness run(R"({"nodeType": "ConvertToNode", )" + c.config.substr(1));
    run.stream.setMat("in", c.input);
    ASSERT_EQ(run.run(), 0) << c.config;
    EXPECT_EQ(run.mat().type(), c.expected.type()) << c.config;
    EXPECT_LT(cv::norm(run.mat(), c.expected, cv::NORM_INF), 1e-6) << c.config;
  }

  NodeHarness black(
      R"({"nodeType": "ConvertToNode", "rtype": 5, "alpha": 1, "beta": 0, "useMaxPixelScale": true})");
  // The largest value would be the divisor, so an all-zero image has to be refused. The input is
  // consumed all the same.
  black.stream.setMat("in", cv::Mat(3, 3, CV_8UC3, cv::Scalar(0)));
  EXPECT_EQ(black.run(), 8);
  EXPECT_EQ(black.error(), "ConvertTo node maxPixel equal to 0!");
  EXPECT_EQ(black.stream.size(), 0u);
}

/// The normalisation as the image library's own expressions give it, plane by plane.
cv::Mat planeByPlane(const cv::Mat& image, int type, const std::vector<double>& scale,
                     const std::vector<double>& bias) {
  cv::Mat converted;
  image.convertTo(converted, type);
  std::vector<cv::Mat> planes;
  cv::split(converted, planes);
  // The value is brought to 0..1 first, then "scale" is subtracted and "bias" divides, whatever
  // the names suggest. Each plane has a single channel, so the one component that
  // cv::Scalar(scale[c]) sets is enough.
  for (size_t c = 0; c < planes.size(); ++c) planes[c] = (planes[c] / 255.0 - cv::Scalar(scale[c])) / bias[c];
  cv::Mat merged;
  cv::merge(planes, merged);
  return merged;
}

std::string jsonList(const std::vector<double>& values) {
  std::string text = "[";
  // A length above 1 means that a value already follows the bracket, so a comma is due.
  // std::to_string writes six decimals, so a value with more of them would reach the node rounded
  // and differ from the one given to planeByPlane.
  for (const double value : values) text += (text.size() > 1 ? ", " : "") + std::to_string(value);
  return text + "]";
}

TEST(NormalizeByChannelNode, GivesThePlaneByPlaneResultExactlyOrForFloatsWithinARounding) {
  cv::Mat floats;
  noise(33, 17, CV_8UC3).convertTo(floats, CV_32F);
  const cv::Mat parent = noise(40, 20, CV_8UC3);
  const std::vector<double> mean = {0.485, 0.456, 0.406}, deviation = {0.229, 0.224, 0.225};
  // The inputs cover 8-bit and float pixels, a view of 30 columns inside a 40-column parent, whose
  // rows do not follow each other in memory, and two channels with a negative subtrahend and
  // divisor. The CV_16S and CV_64F targets are compared exactly, CV_32F within a tolerance.
  struct Case {
    cv::Mat image;
    int type;
    std::vector<double> scale, bias;
  } cases[] = {
      {noise(33, 17, CV_8UC3), CV_32F, mean, deviation},
      {floats, CV_32F, mean, deviation},
      {parent(cv::Rect(3, 2, 30, 15)), CV_32F, mean, deviation},
      {noise(31, 9, CV_8UC2), CV_16S, {0.1, -2}, {0.01, -0.5}},
      {noise(31, 9, CV_8UC3), CV_64F, mean, deviation},
  };
  for (const Case& c : cases) {
    NodeHarness run(R"({"nodeType": "NormalizeByChannelNode", "rtype": )" + std::to_string(c.type) +
                    R"(, "scale": )" + jsonList(c.scale) + R"(, "bias": )" + jsonList(c.bias) + "}");
    run.stream.setMat("in", c.image);
    ASSERT_EQ(run.run(), 0);
    const cv::Mat expected = planeByPlane(c.image, c.type, c.scale, c.bias);
    const cv::Mat out = run.mat();
    ASSERT_EQ(out.type(), expected.type());
    ASSERT_EQ(out.size(), c.image.size());
    if (c.type != CV_32F) {
      EXPECT_TRUE(test::sameMat(out, expected)) << c.type;
      continue;
    }
    // With reshape(1) each channel value becomes an element of its own; cv::countNonZero takes
    // single-channel input only, and total() then counts values instead of pixels.
    const cv::Mat values = out.reshape(1), wanted = expected.reshape(1);
    // The allowance is relative for large values, and the added 1e-6 keeps it above zero where the
    // expected value is 0.
    const cv::Mat tolerance = cv::abs(wanted) * 1e-5 + 1e-6;
    cv::Mat within;
    cv::compare(cv::abs(values - wanted), tolerance, within, cv::CMP_LE);
    EXPECT_EQ(cv::countNonZero(within), static_cast<int>(values.total()));
  }

  NodeHarness edges(R"({"nodeType": "NormalizeByChannelNode", "rtype": 5, "scale": [0.5, 0.5, 0.5],
                    "bias": [0.25, 0.25, 0.25]})");
  // Worked by hand: (255 / 255 - 0.5) / 0.25 = 2 and (0 / 255 - 0.5) / 0.25 = -2.
  edges.stream.setMat("in", (cv::Mat_<cv::Vec3b>(1, 2) << cv::Vec3b(255, 255, 255), cv::Vec3b(0, 0, 0)));
  ASSERT_EQ(edges.run(), 0);
  EXPECT_EQ(edges.mat().at<cv::Vec3f>(0, 0), cv::Vec3f(2, 2, 2));
  EXPECT_EQ(edges.mat().at<cv::Vec3f>(0, 1), cv::Vec3f(-2, -2, -2));
}

TEST(NormalizeByChannelNode, RefusesMismatchedListsAndUnusableDivisors) {
  // The channel count and the lengths of both lists must agree: three entries against one channel
  // fail, and so does a bias list of two beside three channels. The matrices are not filled, since
  // the refusal rests on the counts alone.
  const std::pair<std::string, cv::Mat> cases[] = {
      {R"("scale": [0.5, 0.5, 0.5], "bias": [1, 1, 1])", cv::Mat(2, 2, CV_8UC1)},
      {R"("scale": [0.5, 0.5, 0.5], "bias": [1, 1])", cv::Mat(2, 2, CV_8UC3)},
      {R"("scale": [0.5, 0.5, 0.5], "bias": [1, 1, 1])", cv::Mat(0, 0, CV_8UC3)},  // no planes
  };
  for (const auto& [lists, image] : cases) {
    NodeHarness run(R"({"nodeType": "NormalizeByChannelNode", "rtype": 5, )" + lists + "}");
    run.stream.setMat("in", image);
    EXPECT_EQ(run.run(), 8) << lists;
    EXPECT_EQ(run.error(), "channels size or m_scale size or m_bias size error!");
    EXPECT_EQ(run.stream.size(), 0u);
  }
  NodeHarness zero(
      R"({"nodeType": "NormalizeByChannelNode", "rtype": 5, "scale": [0.5, 0.5], "bias": [1, 0]})");
  // Two channels and two entries in both lists get past the count check, so the zero divisor is
  // what stops the run.
  zero.stream.setMat("in", cv::Mat(2, 2, CV_8UC2));
  EXPECT_EQ(zero.run(), 8);
  EXPECT_EQ(zero.error(), "NormalizeByChannle node bias is 0 or not finite!");
}

TEST(CvArithmeticNode, CombinesEachChannelWithItsComponentInTheInputsType) {
  const cv::Mat image = noise(5, 4, CV_32FC3);
  // The image has three channels, so the fourth component takes no part, and its 0 does not
  // disturb the division.
  const cv::Scalar operand(127.5, 127.5, 127.5, 0);
  cv::Mat sum, difference, product, quotient;
  cv::add(image, operand, sum);
  cv::subtract(image, operand, difference);
  cv::multiply(image, operand, product);
  cv::divide(image, operand, quotient);
  // The numbers select the operation: 0 adds, 1 subtracts, 2 multiplies and 3 divides, with the
  // image as the left operand.
  const std::pair<int, cv::Mat> cases[] = {{0, sum}, {1, difference}, {2, product}, {3, quotient}};
  for (const auto& [operation, expected] : cases) {
    NodeHarness run(
        R"({"nodeType": "CvArithmeticNode", "scalarArray": [127.5, 127.5, 127.5, 0], "mathArithmetic": )" +
        std::to_string(operation) + "}");
    run.stream.setMat("in", image);
    ASSERT_EQ(run.run(), 0);
    EXPECT_TRUE(test::sameMat(run.mat(), expected)) << operation;
  }
  // Ties the library result to plain arithmetic on one value, so the comparison above does not
  // rest on cv::subtract alone.
  EXPECT_EQ(difference.at<cv::Vec3f>(0, 0)[0], image.at<cv::Vec3f>(0, 0)[0] - 127.5f);

  const test::CapturedLog log;
  NodeHarness unknown(
      R"({"nodeType": "CvArithmeticNode", "scalarArray": [1, 1, 1, 1], "mathArithmetic": 4})");
  unknown.stream.setMat("in", image);
  // An operation number outside 0 to 3 passes init and ends the run with 5 instead of 8, with
  // nothing logged, while the input is still consumed.
  EXPECT_EQ(unknown.run(), 5);
  EXPECT_TRUE(log.entries().empty());
  EXPECT_EQ(unknown.error(), "");
  EXPECT_EQ(unknown.stream.size(), 0u);
}

TEST(TransposeNode, WritesTheChannelsOneAfterAnotherAsFloats) {
  const cv::Mat image = (cv::Mat_<cv::Vec3f>(2, 2) << cv::Vec3f(1, 2, 3), cv::Vec3f(4, 5, 6),
                         cv::Vec3f(7, 8, 9), cv::Vec3f(10, 11, 12));
  // Channel c of pixel i moves to index c * 4 + i: the 8, channel 1 of pixel 2, lands at index 6.
  // The output still has type CV_32FC3 and size 2 × 2, so its pixels no longer hold the channels
  // of one point, and the test reads it as a plain run of floats.
  const float planar[] = {1, 4, 7, 10, 2, 5, 8, 11, 3, 6, 9, 12};
  cv::Mat bytes;
  image.convertTo(bytes, CV_8U);
  const cv::Mat parent = cv::Mat::zeros(4, 4, CV_32FC3);
  // The view already has the right size and type, so copyTo writes into parent instead of
  // allocating. Its rows are separated by parent's other columns, so a node that read the input as
  // one block would pick up zeros.
  image.copyTo(parent(cv::Rect(1, 1, 2, 2)));
  // Both counts must give the same layout; the number does not select how many channels are moved.
  for (const int count : {1, 3})
    for (const cv::Mat& input : {image, bytes, parent(cv::Rect(1, 1, 2, 2))}) {
      NodeHarness run(R"({"nodeType": "TransposeNode", "count": )" + std::to_string(count) + "}");
      run.stream.setMat("in", input);
      ASSERT_EQ(run.run(), 0);
      const cv::Mat out = run.mat();
      ASSERT_EQ(out.type(), CV_32FC3);
      ASSERT_EQ(out.size(), cv::Size(2, 2));
      // The comparison below walks twelve floats from the first row's pointer, which is valid only
      // without gaps between rows.
      ASSERT_TRUE(out.isContinuous());
      EXPECT_TRUE(std::equal(planar, planar + 12, out.ptr<float>()));
    }

  // Any channel count: five planes of 3 × 1.
  cv::Mat five(1, 3, CV_32FC(5));
  // Pixel 0 holds 0 to 4, pixel 1 holds 5 to 9 and pixel 2 holds 10 to 14, so the first plane is
  // 0, 5, 10.
  for (int i = 0; i < 15; ++i) five.ptr<float>()[i] = static_cast<float>(i);
  NodeHarness run(R"({"nodeType": "TransposeNode", "count": 0})");
  run.stream.setMat("in", five);
  ASSERT_EQ(run.run(), 0);
  const float fivePlanar[] = {0, 5, 10, 1, 6, 11, 2, 7, 12, 3, 8, 13, 4, 9, 14};
  EXPECT_TRUE(std::equal(fivePlanar, fivePlanar + 15, run.mat().ptr<float>()));

  NodeHarness negative(R"({"nodeType": "TransposeNode", "count": -1})");
  negative.stream.setMat("in", image);
  EXPECT_EQ(negative.run(), 8);
  EXPECT_EQ(negative.error(), "Transpose node count is negative!");
}

// A node config with the two messages it must give: noName when the run gets no input names,
// noMatrix when the named entry is not a matrix.
struct MissingCase {
  const char* config;
  const char* noName;
  const char* noMatrix;
};

TEST(PixelNodes, WithoutAnInputNameOrAMatrixTheyFailAndLeaveTheEntry) {
  const MissingCase cases[] = {
      {R"({"nodeType": "ConvertToNode", "rtype": 5, "beta": 0, "alpha": 1})",
       "ConvertTo node inputNames size is 0!", "ConvertTo node pop input data failed!"},
      {R"({"nodeType": "NormalizeByChannelNode", "rtype": 5, "scale": [], "bias": []})",
       "NormalizeByChannle node inputNames size is 0!", "NormalizeByChannle node pop input data failed!"},
      {R"({"nodeType": "CvArithmeticNode", "mathArithmetic": 0, "scalarArray": [1, 1, 1, 1]})",
       "CvArithmetic node inputNames size is 0!", "CvArithmetic node pop input data failed!"},
      {R"({"nodeType": "TransposeNode", "count": 3})", "Transpose node inputNames size < 1!",
       "Transpose node pop input data failed!"},
      {R"({"nodeType": "CvtColorNode", "code": "RGB"})", "CvtColor node inputNames size is 0!",
       "CvtColor node pop input data failed!"},
  };
  for (const MissingCase& c : cases) {
    NodeHarness unnamed(c.config);
    EXPECT_EQ(unnamed.run({}), 8);
    EXPECT_EQ(unnamed.error(), c.noName);
    NodeHarness wrongKind(c.config);
    // An integer stands where a matrix is expected. NormalizeByChannelNode has empty lists here
    // and still reports the failed fetch, so the entry's kind is tested before the list lengths.
    wrongKind.stream.set("in", int32_t{3});
    EXPECT_EQ(wrongKind.run(), 8);
    EXPECT_EQ(wrongKind.error(), c.noMatrix);
    // An entry of the wrong kind stays in the stream, unlike a matrix that a node takes and then
    // refuses.
    EXPECT_NE(wrongKind.stream.find("in"), nullptr);
  }
}

TEST(PixelNodes, PixelsThatAnotherEntryHoldsAreNeverChanged) {
  // Several of these keep the 8-bit three-channel format, the case in which a result would fit
  // into the input's own buffer: rtype -1 keeps the input type, and rtype 0 is CV_8U, which it
  // already has.
  const char* configs[] = {
      R"({"nodeType": "ConvertToNode", "rtype": -1, "beta": 3, "alpha": 2})",
      R"({"nodeType": "ConvertToNode", "rtype": 0, "beta": 0, "alpha": 1})",
      R"({"nodeType": "NormalizeByChannelNode", "rtype": -1, "scale": [0, 0, 0], "bias": [0.1, 0.1, 0.1]})",
      R"({"nodeType": "CvArithmeticNode", "mathArithmetic": 0, "scalarArray": [1, 1, 1, 1]})",
      R"({"nodeType": "CvtColorNode", "code": "BGR"})",
      R"({"nodeType": "TransposeNode", "count": 3})",
  };
  for (const char* config : configs) {
    NodeHarness run(config);
    const cv::Mat image = noise(6, 5, CV_8UC3);
    const cv::Mat original = image.clone();
    run.stream.setMat("in", image);
    // Copying a cv::Mat shares its pixels, so both entries can refer to one buffer and a node
    // working in place would show up under "kept". The clone above is a deep copy and stays
    // untouched as the reference.
    run.stream.setMat("kept", image);
    ASSERT_EQ(run.run(), 0) << config;
    EXPECT_TRUE(test::sameMat(run.mat("kept"), original)) << config;
  }
}

}  // namespace
}  // namespace vindral
