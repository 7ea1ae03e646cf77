/*
 * Covers the nodes at the edge of a graph, which turn host records into matrices or floats, check
 * their limits, probe memory and pack matrices back into records. Records hold their bytes in
 * shared buffers, so many checks compare data pointers to tell a copy from a shared block. Some
 * tests go through a graph and its public calls, others put a record straight into a node's
 * stream. The sizes in a record are claims made apart from its buffer, and several tests let the
 * two disagree on purpose.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>

#include "support/NodeHarness.h"
#include "support/TestSupport.h"

namespace vindral {
namespace {

using test::NodeHarness;

/// An image record over a fresh block of `bytes` bytes counting up from 0.
InputData imageRecord(int height, int width, int channel, int stride, size_t bytes) {
  // The byte count is independent of the shape, so callers can build records whose block is too
  // small for what they claim. A stride of 0 stands for rows without padding. Beyond 255 the byte
  // values start again at 0.
  InputData record;
  record.height = height;
  record.width = width;
  record.channel = channel;
  record.stride = stride;
  record.pData = SharedBuffer::allocate(bytes);
  auto* data = record.pData.as<unsigned char>();
  for (size_t i = 0; i < bytes; ++i) data[i] = static_cast<unsigned char>(i);
  return record;
}

/// A graph of a start node, the given nodes and a final node.
class InputGraph : public test::GraphTest {
 protected:
  // GoogleTest's ASSERT macros return from the function they stand in and need it to be void,
  // which is why this helper returns nothing.
  void createSequence(const std::vector<std::string>& order, const std::string& nodes,
                      const std::string& wiring) {
    ASSERT_EQ(create(test::sequenceConfig(order, nodes, wiring)), 0);
  }
};

TEST_F(InputGraph, AnImageGoesThroughAMatrixAndBackWithItsRowsPacked) {
  createSequence(
      {"toMat", "back"},
      R"("toMat": {"nodeType": "InputToCVMatNode"}, "back": {"nodeType": "CVMatToInputDataNode"})",
      R"("toMat": {"input": ["image"], "output": ["mat"]}, "back": {"input": ["mat"], "output": ["pixels"]})");
  // Two rows of 2 three-channel pixels, each row padded to 8 bytes; three images (dim0), of which the first
  // is used.
  std::vector<unsigned char> padded(size_t{8} * 2 * 3);
  std::iota(padded.begin(), padded.end(), 0);
  // The rows start 8 bytes apart but hold 2 × 3 = 6 bytes of pixels. Bytes 6 and 7 are padding, so
  // the packed result jumps from 5 to 8, and its size is 2 × 2 × 3 = 12.
  const InputDesc image = test::imageDesc(padded.data(), 2, 2, 3, 8, 3);
  ASSERT_EQ(graph->setInput("image", &image), 0);
  for (int run = 0; run < 2; ++run) {  // the record stays for the next run
    ASSERT_EQ(graph->run(), 0);
    int32_t bytes = 0;
    ASSERT_EQ(graph->getOutputByteSize("pixels", &bytes), 0);
    ASSERT_EQ(bytes, 12);
    unsigned char packed[12] = {};
    ASSERT_EQ(graph->getOutputImage("pixels", packed), 0);
    const unsigned char expected[12] = {0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13};
    EXPECT_EQ(std::memcmp(packed, expected, 12), 0);
  }
  // The input record can still be asked for its shape after two runs, so the conversion did not
  // take it.
  int32_t h, w, c, d;
  EXPECT_EQ(graph->getInputShape("image", &h, &w, &c, &d), 0);
}

// The first run drops the record's pixel buffer but not the record, so the second run fails over
// the missing image and not over a missing input.
TEST_F(InputGraph, ReleasingTheImageLeavesTheRecordWithoutItsBytes) {
  createSequence({"toMat"}, R"("toMat": {"nodeType": "InputToCVMatNode", "releaseInputData": true})",
                 R"("toMat": {"input": ["image"], "output": ["mat"]})");
  const unsigned char pixels[4] = {1, 2, 3, 4};
  const InputDesc image = test::imageDesc(pixels, 2, 2, 1);
  ASSERT_EQ(graph->setInput("image", &image), 0);
  ASSERT_EQ(graph->run(), 0);
  EXPECT_EQ(graph->run(), 8);  // nothing left to copy
  EXPECT_EQ(test::errorText(*graph), "InputToCVMat node input data has no image!");
}

// Both entries and the local record share the same buffers. Releasing must clear only the pData of
// the entry the node read: its pDataW, and the pixels of the other entry, have to stay reachable.
TEST(InputToCVMatNode, ReleasesOnlyItsOwnHoldAndCopiesThePixels) {
  NodeHarness run(R"({"nodeType": "InputToCVMatNode", "releaseInputData": true})");
  InputData record = imageRecord(2, 3, 1, 0, 6);
  record.pDataW = SharedBuffer::allocate(4);
  run.stream.set("in", record);
  run.stream.set("other", record);
  ASSERT_EQ(run.run(), 0);
  const InputData* left = run.stream.find("in")->getIf<InputData>();
  ASSERT_NE(left, nullptr);
  EXPECT_FALSE(left->pData);
  EXPECT_EQ(left->pDataW.data(), record.pDataW.data());
  EXPECT_EQ(run.stream.find("other")->getIf<InputData>()->pData.data(), record.pData.data());
  const cv::Mat out = run.mat();
  // The matrix needs pixels of its own, because the node gives up its hold on the buffer.
  EXPECT_NE(out.data, record.pData.data());
  EXPECT_TRUE(test::sameMat(out, (cv::Mat_<uchar>(2, 3) << 0, 1, 2, 3, 4, 5)));
}

// OpenCV allows at most 512 channels, so 0 and 513 are refused. A row of 2 three-channel pixels
// needs 6 bytes, which a stride of 5 or −6 does not give, and 3 × 4 pixels need 12 bytes where the
// block has 11.
TEST(InputToCVMatNode, RefusesAShapeTheBytesCannotHoldBeforeBuildingAMatrix) {
  InputData noBytes = imageRecord(1, 1, 1, 0, 1);
  noBytes.pData.reset();
  const std::pair<InputData, const char*> cases[] = {
      {imageRecord(2, 2, 0, 0, 8), "InputToCVMat node channel 0 is out of range!"},
      {imageRecord(1, 1, 513, 0, 513), "InputToCVMat node channel 513 is out of range!"},
      {imageRecord(2, 2, 3, 5, 12), "InputToCVMat node stride is less than width * channel!"},
      {imageRecord(2, 2, 3, -6, 12), "InputToCVMat node stride is less than width * channel!"},
      {imageRecord(-1, 2, 3, 0, 12), "InputToCVMat node image size is negative!"},
      {imageRecord(3, 4, 1, 0, 11), "InputToCVMat node image is larger than its data!"},
      {noBytes, "InputToCVMat node input data has no image!"},
  };
  for (const auto& [record, message] : cases) {
    NodeHarness run(R"({"nodeType": "InputToCVMatNode"})");
    run.stream.set("in", record);
    EXPECT_EQ(run.run(), 8) << message;
    EXPECT_EQ(run.error(), message);
    // No output may appear after a refusal, or a later node could work on it.
    EXPECT_EQ(run.stream.find("out"), nullptr);
  }
  // 512 channels are a type of their own; the last row needs no padding after it.
  NodeHarness wide(R"({"nodeType": "InputToCVMatNode"})");
  // Two rows 600 bytes apart need 600 + 512 bytes, not 1200, since the padding after the last row
  // is never read. Demanding full strides would refuse this record.
  wide.stream.set("in", imageRecord(2, 1, 512, 600, 600 + 512));
  ASSERT_EQ(wide.run(), 0);
  EXPECT_EQ(wide.mat().channels(), 512);
}

// Of the eight words only 10 and 20 come out, converted to floats; the other words add nothing to
// the result.
TEST_F(InputGraph, PointRowsOfTheWordsBecomeFloats) {
  createSequence({"floats"}, R"("floats": {"nodeType": "InputToFloatArrayNode"})",
                 R"("floats": {"input": ["words"], "output": ["points"]})");
  const int32_t words[] = {2, 2, 10, 20, 3, 1, 2, 3};
  const InputDesc input = test::wordsDesc(words, 8);
  ASSERT_EQ(graph->setInput("words", &input), 0);
  ASSERT_EQ(graph->run(), 0);
  int32_t size = 0;
  ASSERT_EQ(graph->getOutputSize("points", &size), 0);
  ASSERT_EQ(size, 2);
  float points[2] = {};
  ASSERT_EQ(graph->getOutputFloats("points", points), 0);
  EXPECT_EQ(points[0], 10.0f);
  EXPECT_EQ(points[1], 20.0f);

  // Setting the same name again replaces the record with one that holds an image and no words.
  // This is no error: the output exists and is empty.
  const unsigned char pixel[1] = {0};
  const InputDesc image = test::imageDesc(pixel, 1, 1, 1);
  ASSERT_EQ(graph->setInput("words", &image), 0);  // no words at all
  ASSERT_EQ(graph->run(), 0);
  ASSERT_EQ(graph->getOutputSize("points", &size), 0);
  EXPECT_EQ(size, 0);
}

// The length field claims 1000 words, but the size of the block decides. 7 and 8 are read from the
// full row, and the lone 99 begins a row that does not fit and is dropped.
TEST(InputToFloatArrayNode, NeverReadsPastTheWordBlock) {
  NodeHarness run(R"({"nodeType": "InputToFloatArrayNode"})");
  InputData record;
  record.length = 1000;  // the block holds 5 words: one point row and a row cut short
  record.pDataI = SharedBuffer::allocate(5 * sizeof(int32_t));
  const int32_t words[] = {1, 2, 7, 8, 99};
  std::memcpy(record.pDataI.data(), words, sizeof words);
  run.stream.set("in", record);
  ASSERT_EQ(run.run(), 0);
  FloatVec points;
  ASSERT_TRUE(run.stream.get("out", points));
  EXPECT_EQ(points, (FloatVec{7.0f, 8.0f}));
}

struct CheckCase {
  const char* limits;
  int width, height, length, channel;
  const char* message;  ///< empty when the record passes
};

// A value equal to its limit passes, 640 against a maximum of 640. Only −1 switches a limit off;
// −2 is a real one, so width −5 is below the minimum and width 0 above the maximum. Cases that
// break two limits fix the order, such as the minimum width before the maximum height.
TEST(CheckInputDataNode, AppliesEveryLimitButMinusOneInItsOrder) {
  const CheckCase cases[] = {
      {R"("maxWidth": 640)", 640, 1, 1, 3, ""},
      {R"("maxWidth": 640)", 641, 1, 1, 3, "inputData max width limit!"},
      {R"("minWidth": -2)", -5, 1, 1, 3, "inputData min width limit!"},
      {R"("minWidth": -2)", -2, 1, 1, 3, ""},
      {R"("maxWidth": -2)", 0, 1, 1, 3, "inputData max width limit!"},
      {R"("maxWidth": 10, "maxHeight": 10)", 11, 11, 1, 3, "inputData max width limit!"},
      {R"("minWidth": 10, "maxHeight": 10)", 5, 11, 1, 3, "inputData min width limit!"},
      {R"("maxHeight": 10, "minLength": 5)", 1, 11, 1, 3, "inputData max height limit!"},
      {R"("minHeight": 10)", 1, 9, 1, 3, "inputData min height limit!"},
      {R"("maxLength": 10)", 1, 1, 11, 3, "inputData max length limit!"},
      {R"("minLength": 10)", 1, 1, 9, 3, "inputData min length limit!"},
      {R"("channel": [1, 3])", 1, 1, 1, 3, ""},
      {R"("channel": [1, 3])", 1, 1, 1, 4, "The data channel is not equal to the configured channel"},
      {R"("charnull": true)", 1, 1, 1, 3, ""},
      {R"("wcharnull": true)", 1, 1, 1, 3, "inputData pDataW is null!"},
  };
  for (const CheckCase& c : cases) {
    std::string config = std::string(R"({"nodeType": "CheckInputDataNode", )") + c.limits;
    // The channel key is required at init, so cases without one get an empty list, which accepts
    // every channel count.
    if (!std::strstr(c.limits, "channel")) config += R"(, "channel": [])";
    NodeHarness run(config + "}");
    ASSERT_TRUE(run) << c.limits;
    InputData record = imageRecord(1, 1, 1, 0, 1);
    record.width = c.width;
    record.height = c.height;
    record.length = c.length;
    record.channel = c.channel;
    run.stream.set("in", record);
    EXPECT_EQ(run.run(), *c.message ? 8 : 0) << c.limits;
    EXPECT_EQ(run.error(), c.message) << c.limits;
    // This node only looks at the record, so the entry stays whether the check passes or fails,
    // and nothing is added.
    EXPECT_NE(run.stream.find("in"), nullptr);
    EXPECT_EQ(run.stream.size(), 1u);
  }
  NodeHarness noImage(R"({"nodeType": "CheckInputDataNode", "charnull": true, "channel": []})");
  noImage.stream.set("in", InputData{});
  EXPECT_EQ(noImage.run(), 8);
  EXPECT_EQ(noImage.error(), "inputData pData is null!");
}

// Most configs carry a second bad value that is read later, so the message shows which key came
// first. The length limits are read minimum first, and channel comes last, so a config that lacks
// it fails only after the other keys were accepted.
TEST(CheckInputDataNode, InitReadsItsKeysInOrder) {
  const auto config = [](const char* members) {
    return std::string(R"({"nodeType": "CheckInputDataNode", )") + members + "}";
  };
  test::expectInitRefusals({
      {config(R"("maxWidth": "a", "maxHeight": "a")"), "CheckInputData node get max with failed!"},
      {config(R"("maxHeight": "a", "minWidth": "a")"), "CheckInputData node get max height failed!"},
      {config(R"("minWidth": 1.5, "minHeight": "a")"), "CheckInputData node get min with failed!"},
      {config(R"("minHeight": "a", "minLength": "a")"), "CheckInputData node get min height failed!"},
      {config(R"("minLength": "a", "maxLength": "a")"), "CheckInputData node get min length failed!"},
      {config(R"("maxLength": "a", "charnull": 1)"), "CheckInputData node get max length failed!"},
      {config(R"("charnull": 1, "wcharnull": 1)"), "CheckInputData node get char null failed!"},
      {config(R"("wcharnull": 1)"), "CheckInputData node get wchar null failed!"},
      {config(R"("maxWidth": 5)"), "CheckInputData node get channel values failed!"},
      {config(R"("channel": 3)"), "CheckInputData node get channel values failed!"},
      {config(R"("channel": [1, 2.5])"), "Check node channel Element type is not int!"},
      {config(R"("channel": [1, "3"])"), "Check node channel Element type is not int!"},
  });
  // A number written as 3.0 counts as an int because it has no fraction, unlike 2.5 above.
  EXPECT_TRUE(NodeHarness(R"({"nodeType": "CheckInputDataNode", "channel": [1, 3.0]})"));
}

/// Runs a memory check with `table` on an image of `pixels` pixels; its result.
int checkMemory(NodeHarness& run, int width, int height) {
  // The record owns one byte whatever size it claims, so huge images can be tested without
  // allocating them. The node is passed by reference because it remembers earlier runs, and some
  // tests depend on that.
  InputData record = imageRecord(1, 1, 1, 0, 1);
  record.width = width;
  record.height = height;
  run.stream.set("in", record);
  return run.run();
}

TEST(CheckRuntimeMemNode, TheFirstMatchingRowInNameOrderGivesTheMegabytesToProbe) {
  // If the rows were ordered as numbers, 250000 would match first, and its size of 0 would make
  // the run fail.
  const test::CapturedLog log;
  // 1000000 comes before 250000 by name, and 400 × 500 = 200000 pixels match it.
  NodeHarness textual(R"({"nodeType": "CheckRuntimeMemNode",
                      "imageMemThreshold": {"250000": [0, 0], "1000000": [1, 1], "skipped": [1, 2, 3]}})");
  EXPECT_EQ(checkMemory(textual, 400, 500), 0);
  EXPECT_EQ(checkMemory(textual, 400, 500), 0);

  // A run that stops at a size of 0 does not count as the first probe. Otherwise the second run
  // would move on to the 100 in the next column and succeed.
  NodeHarness zeroFirst(R"({"nodeType": "CheckRuntimeMemNode", "imageMemThreshold": {"1000000": [0, 100]}})");
  for (int run = 0; run < 3; ++run) {
    EXPECT_EQ(checkMemory(zeroFirst, 10, 10), 8);
    EXPECT_EQ(zeroFirst.error(), "CheckRuntimeMem node memLimit == 0!");
  }

  // The first probing run uses the first column, later runs the second: 2^31 - 1 megabytes cannot be had.
  NodeHarness later(
      R"({"nodeType": "CheckRuntimeMemNode", "imageMemThreshold": {"1000000": [1, 2147483647]}})");
  EXPECT_EQ(checkMemory(later, 10, 10), 0);
  // The result is 4 when the memory cannot be had, which sets it apart from the 8 for a bad table
  // or no matching row.
  EXPECT_EQ(checkMemory(later, 10, 10), 4);  // 2^51 bytes
  // 1001 × 1000 = 1001000 pixels exceed the only row, so no size is found and it counts as 0.
  EXPECT_EQ(checkMemory(later, 1001, 1000), 8);
  EXPECT_EQ(later.error(), "CheckRuntimeMem node memLimit == 0!");

  // A pixel count beyond 32 bits is not wrapped: 65536 × 65536 matches no row.
  NodeHarness large(R"({"nodeType": "CheckRuntimeMemNode", "imageMemThreshold": {"1000": [1, 1]}})");
  EXPECT_EQ(checkMemory(large, 65536, 65536), 8);

  // An unusable table fails silently and ends the first run.
  NodeHarness none(R"({"nodeType": "CheckRuntimeMemNode"})");
  // The log already holds entries from the failures above, so only the difference shows that this
  // one is silent.
  const auto logged = log.entries().size();
  EXPECT_EQ(checkMemory(none, 1, 1), 8);
  EXPECT_EQ(log.entries().size(), logged);
}

// A row's name must read as a number within the int range, which 99999999999 exceeds, and its
// sizes must be numbers that are not negative. Such entries end the run with a message naming the
// trouble.
TEST(CheckRuntimeMemNode, RefusesTableEntriesItCannotRead) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"abc": [1, 1]})", "CheckRuntimeMem node pixel count abc is not an int!"},
      {R"({"99999999999": [1, 1]})", "CheckRuntimeMem node pixel count 99999999999 is not an int!"},
      {R"({"1000": ["1", 1]})", "CheckRuntimeMem node memory size of 1000 is not an int!"},
      {R"({"1000": [-1, 1]})", "CheckRuntimeMem node memLimit is negative!"},
  };
  for (const auto& [table, message] : cases) {
    NodeHarness run(std::string(R"({"nodeType": "CheckRuntimeMemNode", "imageMemThreshold": )") + table +
                    "}");
    EXPECT_EQ(checkMemory(run, 10, 10), 8) << table;
    EXPECT_EQ(run.error(), message);
  }
  // Leading white space and a sign are read; the number ends at the first non-digit.
  NodeHarness lenient(R"({"nodeType": "CheckRuntimeMemNode", "imageMemThreshold": {" +100px": [1, 1]}})");
  EXPECT_EQ(checkMemory(lenient, 10, 10), 0);
}

// The view covers columns 1 and 2 of rows 1 and 2 in a matrix 4 wide, so its rows are not adjacent
// in memory. Copying one block from its start would give 5, 6, 7, 8 instead of 5, 6, 9, 10. An
// empty matrix is accepted and gives a record of size 0 × 0 with one channel and no bytes.
TEST(CVMatToInputDataNode, CopiesTheElementsPackedIntoOneSharedBuffer) {
  cv::Mat floats(2, 3, CV_32FC3);
  cv::randu(floats, -1, 1);
  const cv::Mat parent = (cv::Mat_<uchar>(3, 4) << 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11);
  struct Case {
    cv::Mat input;
    int channel, height, width;
    std::vector<unsigned char> bytes;
  } cases[] = {
      {floats, 3, 2, 3, std::vector<unsigned char>(floats.datastart, floats.dataend)},
      {parent(cv::Rect(1, 1, 2, 2)), 1, 2, 2, {5, 6, 9, 10}},  // a view, row by row
      {cv::Mat(), 1, 0, 0, {}},
  };
  for (const Case& c : cases) {
    NodeHarness run(R"({"nodeType": "CVMatToInputDataNode"})");
    run.stream.setMat("in", c.input);
    ASSERT_EQ(run.run({"in"}, {"out", "copy"}), 0);
    EXPECT_EQ(run.stream.find("in"), nullptr);
    InputData record, copy;
    ASSERT_TRUE(run.stream.get("out", record));
    ASSERT_TRUE(run.stream.get("copy", copy));
    // Both outputs refer to one buffer, so a write through one record is seen in the other.
    EXPECT_EQ(record.pData.data(), copy.pData.data());
    EXPECT_EQ(record.channel, c.channel);
    EXPECT_EQ(record.height, c.height);
    EXPECT_EQ(record.width, c.width);
    EXPECT_EQ(record.dim0, 1);
    EXPECT_EQ(record.length, 1);
    // The rows are packed, so the record reports a stride of 0 even when the source was a view
    // with gaps.
    EXPECT_EQ(record.stride, 0);
    EXPECT_EQ(record.imageExtra, 1);
    EXPECT_EQ(record.textExtra, 0);
    ASSERT_EQ(record.pData.size(), c.bytes.size());
    EXPECT_TRUE(std::equal(c.bytes.begin(), c.bytes.end(), record.pData.as<unsigned char>()));
    EXPECT_FALSE(record.pDataW);
    EXPECT_FALSE(record.pDataI);
  }
}

// Only strings, matrices and certain vectors can count as filled. Scalars, records and tensors
// give false whatever they hold, and so does a list of matrices, even with one inside. For nested
// lists the outer length decides: one empty box is enough for true.
TEST(CheckVecNotEmptyNode, TellsWhetherAValueHoldsAnythingAndRemovesIt) {
  const auto value = [](auto payload) {
    VarValue v;
    v.set(payload);
    return v;
  };
  const std::pair<VarValue, bool> cases[] = {
      {value(int32_t{5}), false},
      {value(true), false},
      {value(2.5f), false},
      {value(imageRecord(1, 1, 1, 0, 1)), false},
      {value(ZETensor{}), false},
      {value(MatVec{cv::Mat(1, 1, CV_8U)}), false},
      {value(std::u16string(u"a")), true},
      {value(std::u16string()), false},
      {value(cv::Mat(1, 1, CV_8U)), true},
      {value(cv::Mat()), false},
      {value(IntVec{1}), true},
      {value(IntVec{}), false},
      {value(FloatVec{1}), true},
      {value(TensorVec(1)), true},
      {value(BoxList(1)), true},
      {value(FloatTwoDimVec(1)), true},
  };
  for (const auto& [input, expected] : cases) {
    NodeHarness run(R"({"nodeType": "CheckVecNotEmptyNode"})");
    run.stream["in"] = input;
    ASSERT_EQ(run.run(), 0);
    // Starts as the opposite of the expected value, so a flag the node never wrote cannot pass.
    bool flag = !expected;
    EXPECT_TRUE(run.stream.get("out", flag));
    EXPECT_EQ(flag, expected) << input.getType();
    EXPECT_EQ(run.stream.find("in"), nullptr);
  }
  NodeHarness absent(R"({"nodeType": "CheckVecNotEmptyNode"})");
  EXPECT_EQ(absent.run(), 8);
  EXPECT_EQ(absent.error(), "CheckVecNotEmpty node pop input data failed!");
}

// The two messages a node gives without an input name and with a value of the wrong kind. A null
// noRecord skips the second check.
struct MissingCase {
  const char* type;
  const char* noName;
  const char* noRecord;
};

TEST(InputNodes, WithoutAnInputNameOrTheRightValueTheyFailAndLeaveTheEntry) {
  const MissingCase cases[] = {
      {"InputToCVMatNode", "InputToCVMat node inputNames size < 1!",
       "InputToCVMat node get input data failed!"},
      {"InputToFloatArrayNode", "InputToFloatArrayNode node inputNames size < 1!",
       "InputToFloatArrayNode node pop input data failed!"},
      {"CheckInputDataNode", "CheckInputData node inputNames size < 1!",
       "CheckInputData node get inputdata failed!"},
      {"CheckRuntimeMemNode", "CheckRuntimeMem node inputNames size < 1!",
       "CheckRuntimeMem node pop input data failed!"},
      {"CVMatToInputDataNode", "CVMatToInputData node inputNames size < 1!",
       "CVMatToInputData node pop mat data failed!"},
      {"CheckVecNotEmptyNode", "CheckVecNotEmpty node inputNames size < 1!", nullptr},
  };
  for (const MissingCase& c : cases) {
    // The empty channel list is there for CheckInputDataNode, which does not start without it; the
    // other nodes start with the extra key as well.
    const std::string config = std::string(R"({"nodeType": ")") + c.type + R"(", "channel": []})";
    NodeHarness unnamed(config);
    ASSERT_TRUE(unnamed) << c.type;
    EXPECT_EQ(unnamed.run({}), 8);
    EXPECT_EQ(unnamed.error(), c.noName);
    if (!c.noRecord) continue;
    // A new node is needed because the first one holds on to its first error.
    NodeHarness wrongKind(config);
    wrongKind.stream.set("in", 1.5f);
    EXPECT_EQ(wrongKind.run(), 8);
    EXPECT_EQ(wrongKind.error(), c.noRecord);
    // A value of the wrong kind is not taken, even by the nodes that remove a matching input.
    EXPECT_NE(wrongKind.stream.find("in"), nullptr);
  }
}

}  // namespace
}  // namespace vindral
