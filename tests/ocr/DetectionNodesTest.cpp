#include <cmath>
#include <limits>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "support/NodeHarness.h"
#include "support/TestSupport.h"

namespace vindral {
namespace {

using test::NodeHarness;
using test::sizeRecord;

cv::Mat mapWith(cv::Size size, const std::vector<cv::Rect>& rects) {
  cv::Mat map = cv::Mat::zeros(size, CV_32FC1);
  for (const cv::Rect& r : rects) map(r).setTo(0.9f);
  return map;
}

void expectNear(const std::vector<std::vector<int32_t>>& box, const std::vector<cv::Point>& expected,
                int slack) {
  ASSERT_EQ(box.size(), expected.size());
  for (size_t i = 0; i < box.size(); ++i) {
    EXPECT_NEAR(box[i][0], expected[i].x, slack) << "point " << i;
    EXPECT_NEAR(box[i][1], expected[i].y, slack) << "point " << i;
  }
}

TEST(OcrBoxDetectPostNode, DropsThePaddingScalesBackAndWidensToTheLeft) {
  NodeHarness detect(R"({"nodeType": "OCRBoxDetectPostNode"})", {"map", "image"});
  ASSERT_TRUE(detect);
  // A 1000 × 500 source scaled by 0.96 fills the top 480 rows of the 960 square; rows below are padding.
  detect.stream.set("map", mapWith({960, 960}, {{192, 96, 384, 48}, {100, 700, 300, 48}}));
  detect.stream.set("image", sizeRecord(1000, 500));
  ASSERT_EQ(detect.run(), 0) << detect.error();
  const BoxList boxes = test::valueAt<BoxList>(detect.stream, "out");
  ASSERT_EQ(boxes.size(), 1u);  // the bar in the padding is not looked at
  // The bar covers source columns 200 to 599 and rows 100 to 149; area 399 × 49 over perimeter 896 moves
  // its edges out by 21.8, and the first and last corners move 5 further left.
  expectNear(boxes[0], {{173, 78}, {622, 78}, {622, 171}, {173, 171}}, 2);
  EXPECT_EQ(detect.stream.find("map"), nullptr);
  EXPECT_NE(detect.stream.find("image"), nullptr);
}

TEST(OcrBoxDetectPostNode, ASquareSourceUsesTheWholeMapAndClampsToThePage) {
  // 800 × 800: scale 1.2 and no padding; 960 ÷ 1.2 in float is just below 800, so the map becomes 799 × 799
  // and outlines reaching the right edge stop at column 799.
  NodeHarness detect(R"({"nodeType": "OCRBoxDetectPostNode"})", {"map", "image"});
  detect.stream.set("map", mapWith({960, 960}, {{860, 100, 100, 40}}));
  detect.stream.set("image", sizeRecord(800, 800));
  ASSERT_EQ(detect.run(), 0);
  const BoxList boxes = test::valueAt<BoxList>(detect.stream, "out");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0][1][0], 799);
  EXPECT_EQ(boxes[0][2][0], 799);
  EXPECT_NEAR(boxes[0][0][0], 860 / 1.2 - 11 - 5, 3);  // grown by about 11, then widened by 5

  // A 1000 × 1 strip scales to no row at all: the whole map is padding, and the page holds no outline.
  detect.stream.set("map", mapWith({960, 960}, {{0, 0, 960, 40}}));
  detect.stream.set("image", sizeRecord(1000, 1));
  ASSERT_EQ(detect.run(), 0) << detect.error();
  EXPECT_TRUE(test::valueAt<BoxList>(detect.stream, "out").empty());
}

TEST(OcrBoxDetectPostNode, ListsOutlinesInReverseOfTheBitmapOrder) {
  // Five outlines: enough for them to be examined side by side.
  const cv::Mat map = mapWith(
      {960, 960},
      {{50, 50, 300, 40}, {50, 300, 500, 40}, {600, 600, 200, 60}, {50, 800, 250, 40}, {500, 150, 400, 50}});
  NodeHarness detect(R"({"nodeType": "OCRBoxDetectPostNode", "unclipRatio": 0.5})", {"map", "image"});
  NodeHarness fromBitmap(R"({"nodeType": "BoxesFromBitmapNode", "boxThresh": 0.6, "unclipRatio": 0.5})",
                         {"map", "bitmap", "image"});
  DataStream stream;
  stream.set("map", map.clone());
  stream.set("image", sizeRecord(960, 960));
  ASSERT_EQ(detect.run(stream), 0);
  const BoxList reversed = test::valueAt<BoxList>(stream, "out");
  cv::Mat bitmap;
  map.convertTo(bitmap, CV_8U, 255);
  cv::threshold(bitmap, bitmap, 0.6 * 255, 255, cv::THRESH_BINARY);
  stream.set("map", map.clone());
  stream.set("bitmap", bitmap);
  ASSERT_EQ(fromBitmap.run(stream), 0) << fromBitmap.error();
  const BoxList inOrder = test::valueAt<BoxList>(stream, "out");
  ASSERT_EQ(reversed.size(), 5u);
  ASSERT_EQ(inOrder.size(), 5u);
  for (size_t i = 0; i < 5; ++i) {
    // Same outlines, opposite order; the widening and the corner order are the only other differences.
    const auto& a = reversed[4 - i];
    const auto& b = inOrder[i];
    EXPECT_NEAR(a[1][0], b[1][0], 1) << i;
    EXPECT_NEAR(a[1][1], b[1][1], 1) << i;
  }
}

struct RefusalCase {
  std::string name;
  std::vector<std::string> inputs;
  cv::Mat map;
  InputData record;
  std::string message;
};

TEST(OcrBoxDetectPostNode, RefusesWithAMessageAndStoresNothing) {
  const cv::Mat good = mapWith({960, 960}, {});
  const RefusalCase cases[] = {
      {"one name", {"map"}, good, sizeRecord(10, 10), "OcrBoxDetectPostNode node inputNames size < 2!"},
      {"no map",
       {"nothing", "image"},
       good,
       sizeRecord(10, 10),
       "OcrBoxDetectPostNode node pop mat data failed!"},
      {"no record",
       {"map", "nothing"},
       good,
       sizeRecord(10, 10),
       "OcrBoxDetectPostNode node pop input data failed!"},
      {"zero width",
       {"map", "image"},
       good,
       sizeRecord(0, 10),
       "OcrBoxDetectPostNode node src image height or width error!"},
      {"8-bit map",
       {"map", "image"},
       cv::Mat::zeros(960, 960, CV_8UC1),
       sizeRecord(10, 10),
       "OcrBoxDetectPostNode node map is not single-channel float!"},
      // 1000 × 500 needs 480 rows of padding, which a 100-row map does not have.
      {"small map",
       {"map", "image"},
       mapWith({100, 100}, {}),
       sizeRecord(1000, 500),
       "OcrBoxDetectPostNode node padding does not fit the map!"},
  };
  for (const RefusalCase& c : cases) {
    const test::CapturedLog log;
    NodeHarness detect(R"({"nodeType": "OCRBoxDetectPostNode"})", c.inputs);
    detect.stream.set("map", c.map);
    detect.stream.set("image", c.record);
    EXPECT_EQ(detect.run(), 8) << c.name;
    EXPECT_EQ(detect.error(), c.message) << c.name;
    EXPECT_EQ(detect.stream.find("out"), nullptr) << c.name;
  }
  // The failures of the map itself are reported by the step that turns it into outlines.
  const test::CapturedLog log;
  NodeHarness detect(R"({"nodeType": "OCRBoxDetectPostNode"})", {"map", "image"});
  detect.stream.set("map", mapWith({100, 100}, {}));
  detect.stream.set("image", sizeRecord(1000, 500));
  detect.run();
  ASSERT_FALSE(log.entries().empty());
  EXPECT_EQ(log.entries().back().function, "vindral::OcrBoxDetectPostNode::processOutput");
}

TEST(OcrBoxDetectNodes, InitRefusesAnUnusableUnclipRatio) {
  const struct {
    const char* type;
    const char* className;
    const char* members;  // the keys besides unclipRatio
    std::string prefix;   // of the messages
  } nodes[] = {
      {"OCRBoxDetectPostNode", "OcrBoxDetectPostNode", "", "OcrBoxDetectPost node"},
      {"OCRBoxDetectDynamicPostNode", "OcrBoxDetectDynamicPostNode", "", "OcrBoxDetectDynamicPostNode node"},
      {"BoxesFromBitmapNode", "BoxesFromBitmapNode", R"("boxThresh": 0.5, )", "BoxesFromBitmap node"},
  };
  std::vector<test::InitRefusal> cases;
  for (const auto& node : nodes) {
    for (const char* ratio : {"-1", "1e9", "\"wide\""}) {
      const bool number = ratio[0] != '"';
      cases.push_back({std::string(R"({"nodeType": ")") + node.type + R"(", )" + node.members +
                           R"("unclipRatio": )" + ratio + "}",
                       node.prefix + (number ? " unclipRatio is out of range!" : " get unclipRatio failed!"),
                       node.className});
    }
  }
  cases.push_back({R"({"nodeType": "BoxesFromBitmapNode", "boxThresh": 0.5})",
                   "BoxesFromBitmap node init param failed!!"});
  test::expectInitRefusals(cases);
}

class DynamicDetection : public ::testing::Test {
 protected:
  int run(float scale, cv::Mat map, cv::Mat padded, InputData record = sizeRecord(150, 100)) {
    detect.clearError();
    detect.runParams.set("scale", scale);
    stream.set("map", std::move(map));
    stream.set("padded", std::move(padded));
    stream.set("image", std::move(record));
    return detect.run(stream);
  }
  NodeHarness detect{R"({"nodeType": "OCRBoxDetectDynamicPostNode", "runtimeResizescale": "scale"})",
                     {"map", "image", "padded"}};
  DataStream stream;
};

TEST_F(DynamicDetection, UsesThePublishedScaleAndThePaddedInputsSize) {
  ASSERT_TRUE(detect);
  // 150 × 100 at 0.5 is 75 × 50 inside a 96 × 64 model input: 14 rows and 21 columns of padding.
  const cv::Mat map = mapWith({96, 64}, {{10, 10, 31, 11}, {80, 55, 10, 5}});
  ASSERT_EQ(run(0.5f, map, cv::Mat::zeros(64, 96, CV_8UC3)), 0) << detect.error();
  const BoxList boxes = test::valueAt<BoxList>(stream, "out");
  ASSERT_EQ(boxes.size(), 1u);
  // Source columns 20 to 81, rows 20 to 41: area 61 × 21 over perimeter 164 moves the edges out by 7.8; no
  // widening.
  expectNear(boxes[0], {{12, 12}, {89, 12}, {89, 49}, {12, 49}}, 2);
  EXPECT_EQ(stream.find("padded"), nullptr);
}

TEST_F(DynamicDetection, RefusesScalesAndPaddingsThatDoNotFit) {
  const test::CapturedLog log;
  const cv::Mat map = mapWith({96, 64}, {});
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (const float scale : {0.0f, -1.0f, nan}) {
    EXPECT_EQ(run(scale, map, cv::Mat::zeros(64, 96, CV_8UC1)), 8) << scale;
    EXPECT_EQ(detect.error(), "OcrBoxDetectDynamicPostNode node runtime resize scale error!");
  }
  // A padded input smaller than the scaled source: both paddings negative, and the region does not fit.
  EXPECT_EQ(run(1.0f, map, cv::Mat::zeros(10, 10, CV_8UC1)), 8);
  EXPECT_EQ(detect.error(), "OcrBoxDetectDynamicPostNode node get padding size error");
  EXPECT_TRUE(log.has("OcrBoxDetectDynamicPostNode node padding does not fit the map!"));
  EXPECT_EQ(stream.find("out"), nullptr);
  EXPECT_EQ(run(0.5f, map, cv::Mat::zeros(64, 96, CV_8UC1), sizeRecord(150, 0)), 8);
  EXPECT_EQ(detect.error(), "OcrBoxDetectDynamicPostNode node src image height or width error!");

  // Without the run parameter the run ends with 8 and no message.
  detect.clearError();
  detect.runParams.erase("scale");
  stream.set("map", map);
  EXPECT_EQ(detect.run(stream), 8);
  EXPECT_EQ(detect.error(), "");
  // The padded input is the third name: two names are refused before anything is taken.
  NodeHarness twoNames(R"({"nodeType": "OCRBoxDetectDynamicPostNode", "runtimeResizescale": "scale"})",
                       {"map", "image"});
  twoNames.runParams.set("scale", 1.0f);
  EXPECT_EQ(twoNames.run(stream), 8);
  EXPECT_EQ(twoNames.error(), "OcrBoxDetectDynamicPostNode node inputNames size < 2!");
  EXPECT_NE(stream.find("map"), nullptr);
}

TEST(BoxesFromBitmapNode, RefusesMapsAndBitmapsThatDoNotMatch) {
  const cv::Mat map = mapWith({64, 32}, {});
  const cv::Mat bitmap = cv::Mat::zeros(32, 64, CV_8UC1);
  struct Case {
    cv::Mat map, bitmap;
    std::string message;
  };
  const Case cases[] = {
      {cv::Mat(), bitmap, "BoxesFromBitmap node pred mat is empty or not single-channel float!"},
      {cv::Mat::zeros(32, 64, CV_32FC3), bitmap,
       "BoxesFromBitmap node pred mat is empty or not single-channel float!"},
      {map, cv::Mat::zeros(32, 64, CV_32FC1),
       "BoxesFromBitmap node dilated mat is not 8-bit single-channel!"},
      {map, cv::Mat::zeros(16, 64, CV_8UC1), "BoxesFromBitmap node pred mat and dilated mat differ in size!"},
  };
  for (const Case& c : cases) {
    const test::CapturedLog log;
    NodeHarness boxes(R"({"nodeType": "BoxesFromBitmapNode", "boxThresh": 0.5, "unclipRatio": 1.5})",
                      {"map", "bitmap", "image"});
    boxes.stream.set("map", c.map);
    boxes.stream.set("bitmap", c.bitmap);
    boxes.stream.set("image", sizeRecord(64, 32));
    EXPECT_EQ(boxes.run(), 8) << c.message;
    EXPECT_EQ(boxes.error(), c.message);
    EXPECT_EQ(boxes.stream.find("out"), nullptr);
  }
}

TEST(BoxesFromBitmapNode, GivesCurvedLinesBothEdgesFromLeftToRight) {
  cv::Mat map = cv::Mat::zeros(120, 240, CV_32FC1);
  cv::ellipse(map, cv::Point(120, 20), cv::Size(100, 70), 0, 20, 160, cv::Scalar(0.9), 14);
  cv::Mat bitmap;
  map.convertTo(bitmap, CV_8U, 255);
  NodeHarness boxes(R"({"nodeType": "BoxesFromBitmapNode", "boxThresh": 0.5, "unclipRatio": 1.5})",
                    {"map", "bitmap", "image"});
  boxes.stream.set("map", map);
  boxes.stream.set("bitmap", bitmap);
  boxes.stream.set("image", sizeRecord(0, 0));  // its size is not used
  ASSERT_EQ(boxes.run(), 0) << boxes.error();
  const BoxList list = test::valueAt<BoxList>(boxes.stream, "out");
  ASSERT_EQ(list.size(), 1u);
  ASSERT_EQ(list[0].size(), 22u);
  for (size_t i = 1; i < 11; ++i) {
    EXPECT_GT(list[0][i][0], list[0][i - 1][0]);
    EXPECT_GT(list[0][11 + i][0], list[0][10 + i][0]);
  }
}

}  // namespace
}  // namespace vindral
