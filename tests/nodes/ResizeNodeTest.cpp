/*
 * Exercises ResizeNode and ResizeLimitSizeNode: which config keys they accept, how they derive the
 * target size, and which scale they report. The image travels through the stream, while the scale
 * goes to the run parameters under the name given by runtimeResizescale. That scale is state kept
 * inside the node between runs: it starts at 1, changes on success and survives a failure, so
 * several tests run one node twice or ask it to publish again. The last test follows the scale
 * through a whole graph.
 */
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "support/NodeHarness.h"
#include "support/TestSupport.h"

namespace vindral {
namespace {

using test::NodeHarness;

std::string resizeConfig(const std::string& type, const std::string& members) {
  return R"({"nodeType": ")" + type + R"(", )" + members + "}";
}

/// A test image whose pixels differ, so that a resize shows in them.
cv::Mat gradient(int cols, int rows, int type = CV_8UC3) {
  cv::Mat image(rows, cols, type);
  cv::randu(image, 0, 255);
  return image;
}

TEST(ResizeNodes, InitReadsKeysInOrderAndNamesTheFirstBadOne) {
  // Rows with two bad keys fix the reading order: width before height, height before
  // equalProportion, scaleLimitSize before runtimeResizescale. Types are strict, so 1 is no
  // boolean and true is no scale mode. In the last row width and height are 0, which requires both
  // factors, and scaleFy is absent.
  test::expectInitRefusals({
      {resizeConfig("ResizeNode", R"("width": 1, "height": 1)"), "Resize node init param failed!!"},
      {resizeConfig("ResizeNode", R"("width": "a", "height": "b", "equalProportion": 1)"),
       "Resize node get resize width failed!"},
      {resizeConfig("ResizeNode", R"("width": 1, "height": 1.5, "equalProportion": 1)"),
       "Resize node get resize height failed!"},
      {resizeConfig("ResizeNode", R"("width": 1, "height": 1, "equalProportion": 1)"),
       "Resize node get equalProportion failed!"},
      {resizeConfig("ResizeNode",
                    R"("width": 1, "height": 1, "equalProportion": true, "equalProportionScaleMode": true,
                        "interpolationFlag": "x")"),
       "Resize node get equalProportionScaleMode failed!"},
      {resizeConfig("ResizeNode",
                    R"("width": 1, "height": 1, "equalProportion": true, "isIgnoreSmallImg": 0)"),
       "Resize node get isIgnoreSmallImg failed!"},
      {resizeConfig("ResizeNode",
                    R"("width": 1, "height": 1, "equalProportion": true, "isUseMaxSideScale": 1)"),
       "Resize node get isUseMaxSideScale failed!"},
      {resizeConfig("ResizeNode", R"("width": 1, "height": 1, "equalProportion": true, "scaleFx": "1")"),
       "Resize node get scaleFx failed!"},
      {resizeConfig("ResizeNode", R"("width": 1, "height": 1, "equalProportion": true, "scaleFy": [1])"),
       "Resize node get scaleFy failed!"},
      {resizeConfig("ResizeNode",
                    R"("width": 1, "height": 1, "equalProportion": true, "interpolationFlag": 1.5)"),
       "Resize node get resize tfFlag failed!"},
      {resizeConfig("ResizeLimitSizeNode",
                    R"("width": 1, "height": 1, "equalProportion": true, "scaleLimitSize": "x",
                                 "runtimeResizescale": 3)"),
       "Resize node get scale limit failed!"},
      {resizeConfig("ResizeLimitSizeNode",
                    R"("width": 1, "height": 1, "equalProportion": true, "runtimeResizescale": 3)"),
       "Resize node get resize runtimescale failed!"},
      {resizeConfig("ResizeNode", R"("width": 0, "height": 0, "equalProportion": false, "scaleFx": 0.5)"),
       "Resize node resizeHeight, resizeWidth, scaleFx or scaleFy equal to 0!"},
  });
  // ResizeNode has no cap to read; factors alone ask for a size.
  EXPECT_TRUE(NodeHarness(resizeConfig("ResizeNode", R"("width": 0, "height": 0, "equalProportion": false,
                                                  "scaleFx": 0.5, "scaleFy": 0.5, "scaleLimitSize": "x")")));
}

// One resize with its expected outcome: the input size, the output size and the scale that must be
// published, which is not always the ratio of the two sizes.
struct RunCase {
  const char* type;
  const char* members;
  int cols, rows;
  int outCols, outRows;
  float scale;
};

TEST(ResizeNodes, ResizeAsTheLibraryDoesAndPublishTheAppliedScale) {
  // For 200 × 100 into 100 × 100 the factor is 100 / 200 = 0.5, or 100 / 100 = 1 with
  // isUseMaxSideScale off. Mode 1 takes it from the height: 50 / 100 = 0.5 makes 400 wide into
  // 200. A limit of 150 then cuts the width to 150 but leaves the height and the published 0.5
  // alone. Without equalProportion the scale stays 1. The 120 × 60 image is not small, since its
  // width exceeds 100.
  const RunCase cases[] = {
      {"ResizeNode", R"("width": 100, "height": 100, "equalProportion": true)", 200, 100, 100, 50, 0.5f},
      {"ResizeNode", R"("width": 100, "height": 100, "equalProportion": true, "isUseMaxSideScale": false)",
       200, 100, 200, 100, 1.0f},
      {"ResizeNode", R"("width": 0, "height": 50, "equalProportion": true, "equalProportionScaleMode": 1)",
       400, 100, 200, 50, 0.5f},
      {"ResizeLimitSizeNode",
       R"("width": 0, "height": 50, "equalProportion": true, "equalProportionScaleMode": 1, "scaleLimitSize": 150)",
       400, 100, 150, 50, 0.5f},
      {"ResizeNode", R"("width": 0, "height": 50, "equalProportion": true, "equalProportionScaleMode": 1,
                        "scaleLimitSize": 150)",
       400, 100, 200, 50, 0.5f},
      {"ResizeNode", R"("width": 30, "height": 20, "equalProportion": false, "interpolationFlag": 0)", 64, 48,
       30, 20, 1.0f},
      // Factor mode: the library rounds 2.5 half to even.
      {"ResizeNode", R"("width": 0, "height": 0, "equalProportion": false, "scaleFx": 0.5, "scaleFy": 0.5)",
       5, 7, 2, 4, 1.0f},
      {"ResizeNode", R"("width": 100, "height": 100, "equalProportion": false, "isIgnoreSmallImg": true)",
       120, 60, 100, 100, 1.0f},
  };
  for (const RunCase& c : cases) {
    NodeHarness run(resizeConfig(c.type, std::string(c.members) + R"(, "runtimeResizescale": "scale")"));
    ASSERT_TRUE(run) << c.members;
    const cv::Mat image = gradient(c.cols, c.rows);
    run.stream.setMat("in", image);
    ASSERT_EQ(run.run({"in"}, {"out", "copy"}), 0) << c.members;
    EXPECT_EQ(run.stream.find("in"), nullptr);
    const cv::Mat out = run.mat();
    EXPECT_EQ(out.cols, c.outCols) << c.members;
    EXPECT_EQ(out.rows, c.outRows) << c.members;
    EXPECT_EQ(out.data, run.mat("copy").data);  // both names share the pixels
    cv::Mat expected;
    ConfigMap keys = test::configFrom(resizeConfig(c.type, c.members));
    // With both sides 0 the library gets an empty size and computes it from the factors; otherwise
    // the explicit size decides and cv::resize disregards the factors. A missing interpolation
    // flag counts as 1, bilinear.
    const bool byFactors = keys["width"].asInt() == 0 && keys["height"].asInt() == 0;
    cv::resize(image, expected, byFactors ? cv::Size() : cv::Size(c.outCols, c.outRows),
               keys["scaleFx"].asDouble(), keys["scaleFy"].asDouble(),
               keys["interpolationFlag"].isNull() ? 1 : keys["interpolationFlag"].asInt());
    EXPECT_TRUE(test::sameMat(out, expected)) << c.members;

    float scale = 0;
    // The name "scale" was added to the config above, which is what makes the node publish the
    // value at all.
    EXPECT_TRUE(run.runParams.takeFloat("scale", scale));
    EXPECT_FLOAT_EQ(scale, c.scale) << c.members;
  }
}

TEST(ResizeNodes, ASmallImageCanPassThroughUnchanged) {
  NodeHarness run(resizeConfig("ResizeNode", R"("width": 100, "height": 100, "equalProportion": true,
                                            "isIgnoreSmallImg": true, "runtimeResizescale": "scale")"));
  run.stream.setMat("in", gradient(200, 100));
  // This run leaves a scale other than 1 in the node, so the check at the end can tell a reset
  // from a value that was never changed.
  ASSERT_EQ(run.run(), 0);  // the scale becomes 0.5
  const cv::Mat small = gradient(80, 60);
  run.stream.setMat("in", small);
  ASSERT_EQ(run.run(), 0);
  // Both sides, 80 and 60, fit into 100, so the node hands on the same pixel buffer without a
  // copy.
  EXPECT_EQ(run.mat().data, small.data);
  float scale = 0;
  EXPECT_TRUE(run.runParams.takeFloat("scale", scale));
  EXPECT_EQ(scale, 1.0f);
}

TEST(ResizeNodes, AFailedRunKeepsTheScaleOfTheLastSuccess) {
  NodeHarness run(resizeConfig("ResizeNode", R"("width": 100, "height": 100, "equalProportion": true,
                                            "runtimeResizescale": "scale")"));
  run.stream.setMat("in", gradient(200, 100));
  ASSERT_EQ(run.run(), 0);
  // The factor is 100 / 1000 = 0.1, and a height of 1 * 0.1 is cut to 0.
  run.stream.setMat("in", gradient(1000, 1));  // its height would become 0
  EXPECT_EQ(run.run(), 8);
  // A failed step publishes nothing; asked afresh, the node gives the scale of its last success.
  DataStream runParams;
  run.node().publishRunParams(runParams);
  float scale = 0;
  EXPECT_TRUE(runParams.takeFloat("scale", scale));
  EXPECT_EQ(scale, 0.5f);
}

// A config and an input that init accepts but the run must refuse, with the text the log entry
// starts with.
struct FailCase {
  const char* type;
  const char* members;
  cv::Mat input;
  const char* message;  ///< or the prefix of an exception report
};

TEST(ResizeNodes, FailuresConsumeTheInputWriteNothingAndKeepTheLastScale) {
  const test::CapturedLog log;
  // Which side must be positive depends on the mode: both in the default mode, the height in mode
  // 1, the width in mode 2. A side can also vanish through the factor: 1 wide and 1000 high at
  // height 5 gives 1 * 0.005, cut to 0. At the other end, width 100000 from a 1-pixel width makes
  // the height 100000 * 100000 = 1e10, beyond an int. A factor of -1 passes init and is rejected
  // by an exception during the run.
  const FailCase cases[] = {
      {"ResizeNode", R"("width": 100, "height": 100, "equalProportion": true)", gradient(1000, 1),
       "Resize node Mat data row or cols Less than or equal to 0!"},
      {"ResizeNode", R"("width": 100, "height": 0, "equalProportion": true)", gradient(10, 10),
       "Resize node EqualProportionScale_Auto m_resizeWidth or m_resizeHeight <= 0!"},
      {"ResizeNode", R"("width": 5, "height": 0, "equalProportion": true, "equalProportionScaleMode": 1)",
       gradient(10, 10), "Resize node EqualProportionScale_FixHeight m_resizeHeight <= 0!"},
      {"ResizeNode", R"("width": 5, "height": 5, "equalProportion": true, "equalProportionScaleMode": 1)",
       gradient(1, 1000), "Resize node Mat data cols Less than or equal to 0!"},
      {"ResizeNode", R"("width": 0, "height": 5, "equalProportion": true, "equalProportionScaleMode": 2)",
       gradient(10, 10), "Resize node EqualProportionScale_FixWidth m_resizeWidth <= 0!"},
      {"ResizeNode", R"("width": 5, "height": 5, "equalProportion": true, "equalProportionScaleMode": 2)",
       gradient(1000, 1), "Resize node Mat data row Less than or equal to 0!"},
      {"ResizeNode",
       R"("width": 100000, "height": 5, "equalProportion": true, "equalProportionScaleMode": 2)",
       gradient(1, 100000, CV_8UC1), "Resize node target size is out of range!"},
      {"ResizeNode", R"("width": 5, "height": 5, "equalProportion": true)", cv::Mat(),
       "Resize node pop input data failed!"},
      {"ResizeNode", R"("width": 0, "height": 0, "equalProportion": false, "scaleFx": -1, "scaleFy": 1)",
       gradient(10, 10), "Resize node has exception: "},
  };
  for (const FailCase& c : cases) {
    NodeHarness run(resizeConfig(c.type, std::string(c.members) + R"(, "runtimeResizescale": "scale")"));
    ASSERT_TRUE(run) << c.members;
    run.stream.setMat("in", c.input);
    EXPECT_EQ(run.run(), 8) << c.members;
    // Calling rfind with position 0 tests for a prefix, needed because the text after "has
    // exception: " comes from the exception. The log is shared by all cases, so the newest entry
    // is the one to look at.
    EXPECT_EQ(log.entries().back().text.rfind(c.message, 0), 0u) << log.entries().back().text;
    EXPECT_EQ(log.entries().back().function, std::string("vindral::") + c.type + "::forwrad");
    // Even the empty matrix is removed, although its message speaks of a failed fetch; the float
    // entry further down gives the same message and stays.
    EXPECT_EQ(run.stream.size(), 0u) << c.members;
    DataStream runParams;
    run.node().publishRunParams(runParams);
    float scale = 0;
    EXPECT_TRUE(runParams.takeFloat("scale", scale));
    // None of these nodes has had a successful run, so the starting value 1 is what they publish.
    EXPECT_EQ(scale, 1.0f);
  }

  NodeHarness run(resizeConfig("ResizeNode", R"("width": 5, "height": 5, "equalProportion": true)"));
  EXPECT_EQ(run.run({}), 8);
  EXPECT_EQ(run.error(), "Resize node inputNames size < 1!");
  NodeHarness wrongKind(resizeConfig("ResizeNode", R"("width": 5, "height": 5, "equalProportion": true)"));
  wrongKind.stream.set("in", 3.0f);
  EXPECT_EQ(wrongKind.run(), 8);
  EXPECT_EQ(wrongKind.error(), "Resize node pop input data failed!");
  EXPECT_NE(wrongKind.stream.find("in"), nullptr);  // left where it was
}

using ResizeGraph = test::GraphTest;

TEST_F(ResizeGraph, TheScaleReachesLaterNodesOfTheRunOnlyWhenNamed) {
  // The two rounds differ in one config value: an empty runtimeResizescale means that no scale is
  // published, and the reader, which asks for "scale" through runParamIn, then makes the run end
  // with 8.
  for (const bool named : {true, false}) {
    const std::string nodes =
        R"("toMat": {"nodeType": "InputToCVMatNode"},
           "resize": {"nodeType": "ResizeNode", "width": 4, "height": 4, "equalProportion": true,
                      "runtimeResizescale": ")" +
        std::string(named ? "scale" : "") + R"("},
           "reader": {"nodeType": "LoadModelNode", "action": "count", "runParamIn": "scale"})";
    ASSERT_EQ(create(test::sequenceConfig({"toMat", "resize", "reader"}, nodes,
                                          R"("toMat": {"input": ["image"], "output": ["mat"]},
                                             "resize": {"input": ["mat"], "output": ["small"]},
                                             "reader": {"output": ["runs"]})")),
              0);
    // The longer side, 8, shrinks to 4 and the shorter, 2, to 1, so the resize itself succeeds in
    // both rounds and the return code depends on the reader. The pixel values do not matter.
    const unsigned char pixels[8 * 2 * 3] = {};
    const InputDesc image = test::imageDesc(pixels, 2, 8, 3);
    ASSERT_EQ(graph->setInput("image", &image), 0);
    EXPECT_EQ(graph->run(), named ? 0 : 8);
  }
}

}  // namespace
}  // namespace vindral
