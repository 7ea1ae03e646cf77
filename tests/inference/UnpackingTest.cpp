#include <numeric>

#include <gtest/gtest.h>

#include "support/NodeHarness.h"
#include "support/TestSupport.h"

namespace vindral {
namespace {

using test::NodeHarness;
using test::tensorOf;

std::vector<float> iota(size_t count) {
  std::vector<float> values(count);
  std::iota(values.begin(), values.end(), 0.0f);
  return values;
}

ZETensor floats(std::initializer_list<int32_t> dims, size_t count) {
  ZETensor record = tensorOf(iota(count), dims);
  record.params.type = TensorType_Float32;
  return record;
}

TEST(TensorToFloatVecNode, ReadsTheProductOfTheLeadingDims) {
  NodeHarness unpack(R"({"nodeType": "TensorToFloatVecNode", "index": 2, "tensorIndex": 1})", {"out"}, {"f"});
  unpack.stream.set("out", TensorVec{floats({1, 1, 1, 1}, 1), floats({2, 50, 3, 1}, 300)});
  ASSERT_EQ(unpack.run(), 0);
  FloatVec values;
  ASSERT_TRUE(unpack.stream.get("f", values));
  EXPECT_EQ(values, iota(100));
  EXPECT_EQ(unpack.stream.find("out"), nullptr);
}

struct Refusal {
  std::string config;
  ZETensor record;
  int code;
  std::string message;
};

void expectRefusals(const std::string& nodeType, const std::vector<Refusal>& cases) {
  for (const Refusal& c : cases) {
    NodeHarness unpack(R"({"nodeType": ")" + nodeType + R"(", )" + c.config + "}", {"out"}, {"value"});
    ASSERT_TRUE(unpack) << c.config;
    unpack.stream.set("out", TensorVec{c.record});
    const test::CapturedLog log;
    EXPECT_EQ(unpack.run(), c.code) << c.config;
    EXPECT_EQ(unpack.error(), c.message) << c.config;
    EXPECT_EQ(unpack.stream.size(), 0u) << c.config;
    // Checks that several nodes share still report as the node's own run; a silent refusal logs nothing.
    const auto entries = log.entries();
    ASSERT_EQ(entries.size(), c.message.empty() ? 0u : 1u) << c.config;
    if (!entries.empty()) {
      EXPECT_EQ(entries[0].function, std::string("vindral::") + nodeType + "::forwrad") << c.config;
    }
  }
}

TEST(TensorToFloatVecNode, RefusesIndexesOutsideTheRecordAndRecordsWithTooLittleData) {
  expectRefusals("TensorToFloatVecNode",
                 {
                     {R"("index": 0)", floats({4, 1, 1, 1}, 4), 5, "TensorToFloatVec index is invalid !"},
                     {R"("index": 5)", floats({4, 1, 1, 1}, 4), 5, "TensorToFloatVec index is invalid !"},
                     {R"("index": 1, "tensorIndex": 1)", floats({4, 1, 1, 1}, 4), 8,
                      "TensorToFloatVec node inputTensors is null!"},
                     {R"("index": 2)", floats({1, 10, 1, 1}, 5), 8,
                      "TensorToFloatVec node outData size is less than needed!"},
                     // A dimension of 0 is counted as 1, yet the record holds nothing.
                     {R"("index": 2)", floats({1, 0, 1, 1}, 0), 8,
                      "TensorToFloatVec node outData size is less than needed!"},
                     // 2^64 values, a product that a 64-bit count would wrap to 0.
                     {R"("index": 4)", floats({65536, 65536, 65536, 65536}, 4), 8,
                      "TensorToFloatVec node outData size is less than needed!"},
                     {R"("index": 1)", ZETensor{}, 8, "TensorToFloatVec node outData is nullptr!"},
                 });
}

TEST(TensorToCVMatNode, MakesAMatrixOfWidthIndexRowsAndHeightIndexColumns) {
  NodeHarness unpack(R"({"nodeType": "TensorToCVMatNode", "tensorIndex": 0, "widthIndex": 1, "heightIndex": 2,
                         "channelIndex": 3})",
                     {"out"}, {"map"});
  unpack.stream.set("out", TensorVec{floats({1, 640, 480, 1}, size_t{640} * 480)});
  ASSERT_EQ(unpack.run(), 0);
  cv::Mat map;
  ASSERT_TRUE(unpack.stream.getMat("map", map));
  EXPECT_EQ(map.rows, 640);
  EXPECT_EQ(map.cols, 480);
  EXPECT_EQ(map.type(), CV_32FC1);
  EXPECT_EQ(map.at<float>(1, 2), 482.0f);
  EXPECT_EQ(map.at<float>(639, 479), 640.0f * 480 - 1);

  // A record type without a depth is reported and read as floats.
  ZETensor untyped = floats({1, 2, 2, 1}, 4);
  untyped.params.type = TensorType_None;
  unpack.stream.set("out", TensorVec{untyped});
  EXPECT_EQ(unpack.run(), 0);
  EXPECT_EQ(unpack.error(), "TensorToCVMat node inputTensor.params.type is unsupported TensorType!");
  ASSERT_TRUE(unpack.stream.getMat("map", map));
  EXPECT_EQ(map.type(), CV_32FC1);

  ZETensor bytes = tensorOf(std::vector<int8_t>{-1, 2, -3, 4, -5, 6}, {1, 1, 3, 2});
  bytes.params.type = TensorType_Int8;
  NodeHarness interleaved(R"({"nodeType": "TensorToCVMatNode", "tensorIndex": 0, "widthIndex": 1,
                              "heightIndex": 2, "channelIndex": 3})",
                          {"out"}, {"map"});
  interleaved.stream.set("out", TensorVec{bytes});
  ASSERT_EQ(interleaved.run(), 0);
  ASSERT_TRUE(interleaved.stream.getMat("map", map));
  EXPECT_EQ(map.type(), CV_8SC2);
  EXPECT_EQ((map.at<cv::Vec<schar, 2>>(0, 2)[1]), 6);
}

TEST(TensorToCVMatNode, RefusesIndexesAndShapesThatDoNotMakeTheMatrix) {
  const std::string indexes = R"("tensorIndex": 0, "widthIndex": 1, "heightIndex": 2, )";
  ZETensor tooLittle = floats({1, 4, 4, 1}, 8);
  ZETensor negative = floats({1, -4, 4, 1}, 16);
  expectRefusals("TensorToCVMatNode",
                 {
                     {indexes + R"("channelIndex": 4)", floats({1, 2, 2, 1}, 4), 8,
                      "TensorToCVMat node dims index is invalid!"},
                     {R"("tensorIndex": 0, "widthIndex": -1, "heightIndex": 2, "channelIndex": 3)",
                      floats({1, 2, 2, 1}, 4), 8, "TensorToCVMat node dims index is invalid!"},
                     {R"("tensorIndex": 1, "widthIndex": 1, "heightIndex": 2, "channelIndex": 3)",
                      floats({1, 2, 2, 1}, 4), 8, "TensorToCVMat node inputTensors is null!"},
                     {indexes + R"("channelIndex": 0)", floats({0, 2, 2, 1}, 0), 8,
                      "TensorToCVMat node channel is out of range!"},
                     {indexes + R"("channelIndex": 0)", floats({513, 1, 1, 1}, 513), 8,
                      "TensorToCVMat node channel is out of range!"},
                     {indexes + R"("channelIndex": 3)", negative, 8,
                      "TensorToCVMat node width or height is less than 0!"},
                     // The leading dimension is not part of the matrix.
                     {indexes + R"("channelIndex": 3)", floats({2, 2, 2, 1}, 8), 8,
                      "TensorToCVMat node tensor byte size is not equal to mat byte size!"},
                     {indexes + R"("channelIndex": 3)", tooLittle, 8,
                      "TensorToCVMat node outData size is less than needed!"},
                 });
}

TEST(TensorToFloatTwoDimVecNode, GivesRowsOrColumnsOfARowMajorTable) {
  for (const bool transpose : {false, true}) {
    NodeHarness unpack(
        R"({"nodeType": "TensorToFloatTwoDimVecNode", "rowsIndex": 1, "colsIndex": 2, "index": 3,
                           "needTranspose": )" +
            std::string(transpose ? "true" : "false") + "}",
        {"out"}, {"table"});
    unpack.stream.set("out", TensorVec{floats({1, 3, 4, 1}, 12)});
    ASSERT_EQ(unpack.run(), 0);
    FloatTwoDimVec table;
    ASSERT_TRUE(unpack.stream.getFloatTwoDimVec("table", table));
    if (!transpose) {
      EXPECT_EQ(table, (FloatTwoDimVec{{0, 1, 2, 3}, {4, 5, 6, 7}, {8, 9, 10, 11}}));
    } else {
      EXPECT_EQ(table, (FloatTwoDimVec{{0, 4, 8}, {1, 5, 9}, {2, 6, 10}, {3, 7, 11}}));
    }
  }
}

TEST(TensorToFloatTwoDimVecNode, RefusesTablesOutsideTheRecord) {
  expectRefusals("TensorToFloatTwoDimVecNode",
                 {
                     {R"("rowsIndex": 1, "colsIndex": 3, "index": 3)", floats({1, 3, 4, 2}, 24), 8, ""},
                     {R"("rowsIndex": 4, "colsIndex": 2, "index": 4)", floats({1, 3, 4, 1}, 12), 8,
                      "TensorToFloatVec node rows or cols index is invalid!"},
                     {R"("rowsIndex": 1, "colsIndex": -1, "index": 4)", floats({1, 3, 4, 1}, 12), 8,
                      "TensorToFloatVec node rows or cols index is invalid!"},
                     {R"("rowsIndex": 1, "colsIndex": 2, "index": 5)", floats({1, 3, 4, 1}, 12), 5,
                      "TensorToFloatVec index is invalid !"},
                     {R"("rowsIndex": 1, "colsIndex": 1, "index": 2)", floats({1, 3, 1, 1}, 3), 8,
                      "TensorToFloatVec node outData size is less than needed!"},
                     {R"("rowsIndex": 1, "colsIndex": 2, "index": 3, "tensorIndex": 2)",
                      floats({1, 3, 4, 1}, 12), 8, "TensorToFloatVec node inputTensors is null!"},
                 });
  test::expectInitRefusals({
      {R"({"nodeType": "TensorToFloatTwoDimVecNode", "rowsIndex": 1, "colsIndex": 2, "index": 3,
           "needTranspose": 1})",
       "TensorToFloatVecTab node get tensorIndex failed!"},
  });
}

}  // namespace
}  // namespace vindral
