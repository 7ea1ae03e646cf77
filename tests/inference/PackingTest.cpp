/*
 * Builds the packing nodes from JSON text, feeds each through its own data stream and compares the
 * resulting tensor records byte for byte with the input. A test puts a value under an input name,
 * calls run(), then reads the record stored under the output name. The record's dims come from the
 * layout letters, while its bytes stay in source order, so the two are checked separately. In
 * these cases a run returns 0 on success, 5 when the layout or size does not fit the data, and 8
 * when an input is absent.
 */
#include <cstring>

#include <gtest/gtest.h>

#include "support/NodeHarness.h"
#include "support/TestSupport.h"

namespace vindral {
namespace {

using test::NodeHarness;

// The clone packs the rows together, so total() * elemSize() counts exactly the pixel bytes.
// Reading a view through its own data pointer would run into the pixels between its rows.
std::vector<unsigned char> bytesOf(const cv::Mat& mat) {
  const cv::Mat dense = mat.clone();
  return std::vector<unsigned char>(dense.data, dense.data + dense.total() * dense.elemSize());
}

std::vector<unsigned char> bytesOf(const ZETensor& record) {
  const auto* data = record.data.as<const unsigned char>();
  return std::vector<unsigned char>(data, data + record.data.size());
}

// Values are random from 0 up to but not including 100, not a running count. Successive calls go
// on with OpenCV's default generator, so matrices of the same shape still differ and a swap
// between them shows up.
cv::Mat counting(int rows, int cols, int type) {
  cv::Mat mat(rows, cols, type);
  cv::randu(mat, 0, 100);
  return mat;
}

// A missing name is recorded as a failure without stopping the test, and the caller then gets a
// default record. The record returned shares its buffer with the stream, which the pointer
// comparisons below rely on.
ZETensor storedTensor(const DataStream& stream, const std::string& name) {
  ZETensor record;
  EXPECT_TRUE(stream.get(name, record)) << name;
  return record;
}

TEST(CVMatToTensorNode, CopiesTheMatrixBytesUnderTheLayoutsDims) {
  NodeHarness pack(R"({"nodeType": "CVMatToTensorNode", "name": "x", "layout": ["n", "h", "w", "c"]})",
                   {"image"}, {"t1", "t2"});
  ASSERT_TRUE(pack);
  const cv::Mat image = counting(32, 100, CV_32FC3);
  pack.stream.setMat("image", image);
  ASSERT_EQ(pack.run(), 0);
  // The node pops its input, so the stream no longer has the matrix after a run.
  EXPECT_EQ(pack.stream.find("image"), nullptr);
  const ZETensor record = storedTensor(pack.stream, "t1");
  EXPECT_EQ(record.name, "x");
  // The letters pick the dims: n is 1 for a single matrix, h its 32 rows, w its 100 columns and c
  // its 3 channels.
  EXPECT_EQ(std::vector<int32_t>(record.params.dims, record.params.dims + 4),
            (std::vector<int32_t>{1, 32, 100, 3}));
  EXPECT_EQ(record.params.elemSize, 4);
  // The element type stays unset even for float pixels; only elemSize tells a reader how wide a
  // value is.
  EXPECT_EQ(record.params.type, TensorType_None);
  EXPECT_EQ(record.data.size(), 32u * 100 * 3 * 4);
  EXPECT_EQ(bytesOf(record), bytesOf(image));
  // Every output name holds the same buffer.
  EXPECT_EQ(storedTensor(pack.stream, "t2").data.data(), record.data.data());
}

TEST(CVMatToTensorNode, KeepsTheMatrixPixelsOnlyWhenNothingElseHoldsThem) {
  NodeHarness pack(R"({"nodeType": "CVMatToTensorNode", "name": "x", "layout": ["n", "h", "w", "c"]})",
                   {"image"}, {"t"});
  // Held by the stream alone: the record takes the pixels over, with nothing copied.
  cv::Mat alone = counting(8, 6, CV_32FC3);
  // The bytes and the address are noted before the move, because the matrix is empty once the
  // stream owns it.
  const std::vector<unsigned char> expected = bytesOf(alone);
  const unsigned char* pixels = alone.data;
  pack.stream.setMat("image", std::move(alone));
  ASSERT_EQ(pack.run(), 0);
  ZETensor record = storedTensor(pack.stream, "t");
  // An equal address proves the takeover; equal bytes alone would also pass for a copy.
  EXPECT_EQ(record.data.as<const unsigned char>(), pixels);
  EXPECT_EQ(bytesOf(record), expected);

  // Held elsewhere too (by the caller here, or lying over the host's memory): a copy, which a later write to
  // the matrix does not reach.
  cv::Mat shared = counting(8, 6, CV_32FC3);
  std::vector<float> hostPixels(size_t{8} * 6 * 3, 1.0f);
  // The first matrix has a second owner counted by OpenCV. The second lies over a vector's memory,
  // which OpenCV does not own or count, so a node looking only for other holders would miss it and
  // keep a pointer into host memory.
  cv::Mat holders[] = {shared, cv::Mat(8, 6, CV_32FC3, hostPixels.data())};
  for (cv::Mat& held : holders) {
    const std::vector<unsigned char> before = bytesOf(held);
    pack.stream.setMat("image", held);
    ASSERT_EQ(pack.run(), 0);
    record = storedTensor(pack.stream, "t");
    EXPECT_NE(record.data.as<const unsigned char>(), held.data);
    // The value -7 occurs in neither matrix, so a record still sharing the pixels would differ
    // from the bytes saved before.
    held.setTo(cv::Scalar::all(-7));
    EXPECT_EQ(bytesOf(record), before);
  }
}

TEST(CVMatToTensorNode, LabelsInterleavedPixelsWithoutReorderingAndCopiesViewsRowByRow) {
  NodeHarness pack(
      R"({"nodeType": "CVMatToTensorNode", "name": "x", "elemsize": 1, "layout": ["n", "c", "h", "w"]})",
      {"image"}, {"t"});
  const cv::Mat whole = counting(10, 12, CV_8UC3);
  // The rectangle is x 2, y 3, width 5, height 4. One row of the view is 5 * 3 = 15 bytes, while
  // rows lie 12 * 3 = 36 bytes apart, so a single block copy would pick up 21 foreign bytes per
  // row.
  const cv::Mat view = whole(cv::Rect(2, 3, 5, 4));
  ASSERT_FALSE(view.isContinuous());
  pack.stream.setMat("image", view);
  ASSERT_EQ(pack.run(), 0);
  const ZETensor record = storedTensor(pack.stream, "t");
  // The dims read as planar, 3 channels of 4 by 5, yet the 60 bytes below are still in interleaved
  // order. The layout is a label for the model, not a request to transpose.
  EXPECT_EQ(std::vector<int32_t>(record.params.dims, record.params.dims + 4),
            (std::vector<int32_t>{1, 3, 4, 5}));
  EXPECT_EQ(record.params.elemSize, 1);
  EXPECT_EQ(bytesOf(record), bytesOf(view));
}

// One configuration, with a matrix, that the node accepts at creation and refuses when run.
struct Refusal {
  std::string config;  // members after nodeType and name
  cv::Mat image;
  int code;
  std::string message;
};

TEST(CVMatToTensorNode, RefusesLayoutsAndSizesThatDoNotDescribeTheData) {
  const int sizes[] = {2, 3, 4};
  // The size cases compare dims times elemsize with the matrix's bytes. For "h" twice on 3 rows by
  // 2 columns that is 1 * 3 * 3 * 1 * 4 = 36 against 24; for elemsize 8 on 2 by 2 it is 32 against
  // 16.
  const Refusal cases[] = {
      {R"("layout": ["n", "h", "w"])", counting(2, 2, CV_32FC1), 5,
       "CVMatToTensor node layout size not equal to 4!"},
      {R"("layout": ["n", 1, "w", "c"])", counting(2, 2, CV_32FC1), 5,
       "CVMatToTensor node layout element type is not string!"},
      {R"("layout": ["n", "H", "w", "c"])", counting(2, 2, CV_32FC1), 5,
       "CVMatToTensor node layout element is not n, c, h or w!"},
      {R"("layout": ["n", "h", "h", "c"])", counting(3, 2, CV_32FC1), 5,
       "CVMatToTensor node tensor byte size is greater than mat byte size!"},
      {R"("layout": ["n", "h", "w", "c"], "elemsize": 8)", counting(2, 2, CV_32FC1), 5,
       "CVMatToTensor node tensor byte size is greater than mat byte size!"},
      {R"("layout": ["n", "h", "w", "c"], "elemsize": 0)", counting(2, 2, CV_32FC1), 5,
       "CVMatToTensor node elem size is less than 1!"},
      {R"("layout": ["n", "h", "w", "c"])", cv::Mat(3, sizes, CV_32FC1, cv::Scalar(1)), 5,
       "CVMatToTensor node input mat dims is greater than 2!"},
  };
  for (const Refusal& c : cases) {
    NodeHarness pack(R"({"nodeType": "CVMatToTensorNode", "name": "x", )" + c.config + "}", {"image"}, {"t"});
    ASSERT_TRUE(pack) << c.config;
    pack.stream.setMat("image", c.image);
    EXPECT_EQ(pack.run(), c.code) << c.config;
    EXPECT_EQ(pack.error(), c.message);
    EXPECT_EQ(pack.stream.size(), 0u) << "the input stays consumed and nothing is stored";
  }
  // Nothing was put in the stream here, so the pop itself fails and gives 8 instead of 5.
  NodeHarness missing(R"({"nodeType": "CVMatToTensorNode", "name": "x", "layout": ["n", "h", "w", "c"]})",
                      {"image"}, {"t"});
  EXPECT_EQ(missing.run(), 8);
  EXPECT_EQ(missing.error(), "CVMatToTensor node pop input data failed!");
}

TEST(PackingNodes, InitRefusesMissingAndMistypedParameters) {
  // An absent name or layout gives the general text, a value of the wrong JSON type the text of
  // its own parameter. The letters and length of a layout are judged only at run time.
  // Int32VectorToTensorNode reports under CVMatToTensor's texts, so changing those affects both
  // nodes.
  test::expectInitRefusals({
      {R"({"nodeType": "CVMatToTensorNode", "name": "x"})", "CVMatToTensor node init param failed!!"},
      {R"({"nodeType": "CVMatToTensorNode", "name": "x", "layout": "nhwc"})",
       "CVMatToTensor node get layout failed!!"},
      {R"({"nodeType": "CVMatToTensorNode", "name": 3, "layout": []})",
       "CVMatToTensor node get model input name failed!"},
      {R"({"nodeType": "CVMatToTensorNode", "name": "x", "layout": [], "elemsize": "4"})",
       "CVMatToTensor node get elem size failed!"},
      {R"({"nodeType": "CVMatVecToTensorNode", "name": "x", "layout": [], "batchSize": 1.5})",
       "CVMatVecToTensorNode node get batch size failed!"},
      {R"({"nodeType": "CVMatVecToTensorNode", "name": "x", "layout": {}})",
       "CVMatVecToTensorNode node get layout failed!!"},
      {R"({"nodeType": "Int32VectorToTensorNode", "layout": []})", "CVMatToTensor node init param failed!!"},
      {R"({"nodeType": "Int32VectorToTensorNode", "name": "x", "layout": 4})",
       "CVMatToTensor node get layout failed!!"},
  });
}

TEST(CVMatVecToTensorNode, PacksMatricesAndListsOneAfterAnother) {
  // Here n comes from batchSize, not from a count of the matrices, and the other dims from the
  // matrix shape: 2 channels, 2 rows, 3 columns.
  NodeHarness pack(R"({"nodeType": "CVMatVecToTensorNode", "name": "x", "batchSize": 3,
                       "layout": ["n", "c", "h", "w"]})",
                   {"first", "rest"}, {"t"});
  const cv::Mat a = counting(2, 3, CV_32FC2), b = counting(2, 3, CV_32FC2), c = counting(2, 3, CV_32FC2);
  pack.stream.setMat("first", a);
  // A single matrix and a list may be mixed; their bytes follow the order of the input names, then
  // the order within the list. Each matrix is 2 * 3 * 2 * 4 = 48 bytes, so the record holds 144.
  pack.stream.set("rest", MatVec{b, c});
  ASSERT_EQ(pack.run(), 0);
  const ZETensor record = storedTensor(pack.stream, "t");
  EXPECT_EQ(std::vector<int32_t>(record.params.dims, record.params.dims + 4),
            (std::vector<int32_t>{3, 2, 2, 3}));
  std::vector<unsigned char> expected = bytesOf(a);
  for (const cv::Mat& m : {b, c}) {
    const auto more = bytesOf(m);
    expected.insert(expected.end(), more.begin(), more.end());
  }
  EXPECT_EQ(bytesOf(record), expected);
}

TEST(CVMatVecToTensorNode, RefusesMissingInputsEmptyListsAndBatchesLargerThanTheData) {
  {
    NodeHarness pack(R"({"nodeType": "CVMatVecToTensorNode", "name": "x", "layout": ["n", "c", "h", "w"]})",
                     {"first", "second"}, {"t"});
    // Only the first of two inputs is present. The run fails with 8 and no text, and the input
    // already popped is not put back.
    pack.stream.setMat("first", counting(2, 2, CV_32FC1));
    EXPECT_EQ(pack.run(), 8);
    EXPECT_EQ(pack.error(), "");
    EXPECT_EQ(pack.stream.find("first"), nullptr);
  }
  // An empty message means the run must succeed; otherwise it must return 5 with that text.
  struct Case {
    std::string members;
    MatVec mats;
    std::string message;
  };
  // Batch size 3 over two 2 by 2 float matrices promises 48 bytes where 32 exist. In the accepted
  // case the first matrix sets 4 bytes per image, while the list holds 4 + 16 = 20.
  const Case cases[] = {
      {R"("layout": ["n", "c", "h", "w"])", {}, "CVMatVecToTensorNode node matVec is empty!"},
      {R"("layout": ["n", "c", "h", "w"], "batchSize": 3)",
       {counting(2, 2, CV_32FC1), counting(2, 2, CV_32FC1)},
       "CVMatVecToTensorNode node tensor byte size is greater than matVec byte size!"},
      {R"("layout": ["n", "c", "h", "w"])", {counting(1, 1, CV_32FC1), counting(2, 2, CV_32FC1)}, ""},
      {R"("layout": ["n", "c", "h", "w"], "batchSize": 0)",
       {counting(2, 2, CV_32FC1)},
       "CVMatVecToTensorNode node batch size is less than 1!"},
      {R"("layout": ["n", "c", "h"])",
       {counting(2, 2, CV_32FC1)},
       "CVMatVecToTensorNode node layout size not equal to 4!"},
      {R"("layout": ["n", "c", "h", "q"])",
       {counting(2, 2, CV_32FC1)},
       "CVMatVecToTensorNode node layout element is not n, c, h or w!"},
  };
  for (const Case& c : cases) {
    NodeHarness pack(R"({"nodeType": "CVMatVecToTensorNode", "name": "x", )" + c.members + "}", {"list"},
                     {"t"});
    pack.stream.set("list", c.mats);
    // A batch whose first matrix is smaller than the others promises fewer bytes than it holds: accepted.
    EXPECT_EQ(pack.run(), c.message.empty() ? 0 : 5) << c.members;
    EXPECT_EQ(pack.error(), c.message);
  }
}

TEST(Int32VectorToTensorNode, PacksIntsAsFourByteElements) {
  NodeHarness pack(
      R"({"nodeType": "Int32VectorToTensorNode", "name": "ids", "layout": ["n", "c", "h", "w"]})", {"words"},
      {"t"});
  // The length of the list lands in w and the other dims are 1. The negative last value checks
  // that the sign survives.
  const IntVec ints = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, -12};
  pack.stream.set("words", ints);
  ASSERT_EQ(pack.run(), 0);
  const ZETensor record = storedTensor(pack.stream, "t");
  EXPECT_EQ(std::vector<int32_t>(record.params.dims, record.params.dims + 4),
            (std::vector<int32_t>{1, 1, 1, 12}));
  EXPECT_EQ(record.params.elemSize, 4);
  EXPECT_EQ(test::valuesOf<int32_t>(record), ints);

  // An empty list is valid input: w becomes 0 and the buffer is empty, replacing the record of the
  // earlier run.
  pack.stream.set("words", IntVec{});
  ASSERT_EQ(pack.run(), 0);
  const ZETensor empty = storedTensor(pack.stream, "t");
  EXPECT_EQ(empty.params.dims[3], 0);
  EXPECT_EQ(empty.data.size(), 0u);
}

TEST(Int32VectorToTensorNode, RefusesLayoutsThatDoNotDescribeTheList) {
  // With "w" twice, three ints promise 3 * 3 * 4 = 36 bytes where the list has 12.
  const std::pair<const char*, const char*> cases[] = {
      {R"(["n", "c", "h"])", "CVMatToTensor node layout size not equal to 4!"},
      {R"(["n", "c", "h", 2])", "CVMatToTensor node layout element type is not string!"},
      {R"(["w", "w", "n", "c"])", "VectorToTensor node tensor byte size is greater than vector byte size!"},
  };
  for (const auto& [layout, message] : cases) {
    NodeHarness pack(
        std::string(R"({"nodeType": "Int32VectorToTensorNode", "name": "ids", "layout": )") + layout + "}",
        {"words"}, {"t"});
    pack.stream.set("words", IntVec{1, 2, 3});
    // The capture starts before the run and is new for each layout, so its last entry belongs to
    // this run.
    const test::CapturedLog log;
    EXPECT_EQ(pack.run(), 5) << layout;
    EXPECT_EQ(pack.error(), message);
    EXPECT_EQ(pack.stream.size(), 0u);
    // The messages it shares with CVMatToTensorNode are logged under its own class and run.
    ASSERT_FALSE(log.entries().empty()) << layout;
    EXPECT_EQ(log.entries().back().function, "vindral::Int32VectorToTensorNode::forwrad") << layout;
  }
}

}  // namespace
}  // namespace vindral
