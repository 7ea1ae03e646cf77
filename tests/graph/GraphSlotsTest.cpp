#include <gtest/gtest.h>

#include "support/TestSupport.h"

namespace vindral {
namespace {

using test::sequenceConfig;

class GraphSlots : public test::GraphTest {
 protected:
  /// A graph of the given nodes between the framing nodes; by default the one node named "probe".
  void create(const std::string& nodes = "", const std::string& wiring = "", const std::string& release = "",
              const std::vector<std::string>& order = {}) {
    std::vector<std::string> sequence = order;
    if (sequence.empty() && !nodes.empty()) sequence = {"probe"};
    ASSERT_EQ(GraphTest::create(sequenceConfig(sequence, nodes, wiring, release)), 0);
  }
  /// A graph whose probe stores `value` of `kind` under "out" and "copy".
  void emitting(const std::string& kind, const std::string& value) {
    create(R"("probe": {"nodeType": "LoadModelNode", "action": "emit", "kind": ")" + kind +
               R"(", "value": )" + value + "}",
           R"("probe": {"output": ["out", "copy"]})");
    ASSERT_EQ(graph->run(), 0);
  }
};

TEST_F(GraphSlots, ImageInputsKeepHeightTimesStrideTimesDim0BytesOfWhichTheLastRowEndsWithItsPixels) {
  create();
  std::vector<unsigned char> pixels(48);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>(i);
  const InputDesc strided = test::imageDesc(pixels.data(), 2, 3, 3, 12);
  ASSERT_EQ(graph->setInput("strided", &strided), 0);
  int32_t bytes = 0;
  EXPECT_EQ(graph->getOutputByteSize("strided", &bytes), 0);
  EXPECT_EQ(bytes, 18);  // the shape, not the stride
  std::vector<unsigned char> copy(18, 0xEE);
  EXPECT_EQ(graph->getOutputImage("strided", copy.data()), 0);
  EXPECT_TRUE(std::equal(copy.begin(), copy.end(), pixels.begin()));  // the rows as stored, stride included

  // A stride below width × channel stores less than the shape promises; the copy stops at the block's end.
  const InputDesc narrow = test::imageDesc(pixels.data(), 2, 3, 3, 4);
  ASSERT_EQ(graph->setInput("narrow", &narrow), 0);
  std::vector<unsigned char> out(18, 0xEE);
  EXPECT_EQ(graph->getOutputImage("narrow", out.data()), 0);
  EXPECT_TRUE(std::equal(out.begin(), out.begin() + 8, pixels.begin()));
  EXPECT_EQ(out[8], 0xEE);

  // A view at the bottom right of a larger image: its last row ends with the image's last byte, which
  // lies right before a page that faults. Only the view's pixels are read (the block's tail is zeroed).
  constexpr int kStride = 64, kRows = 3, kColumns = 4, kChannels = 3;
  const int viewBytes = (kRows - 1) * kStride + kColumns * kChannels;
  test::GuardedBytes image(1000);
  ASSERT_NE(image.data(), nullptr);
  for (size_t i = 0; i < image.size(); ++i) image.data()[i] = static_cast<unsigned char>(i % 251);
  const unsigned char* corner = image.data() + image.size() - viewBytes;
  const InputDesc view = test::imageDesc(corner, kRows, kColumns, kChannels, kStride);
  ASSERT_EQ(graph->setInput("view", &view), 0);
  std::vector<unsigned char> first(size_t{kColumns} * kChannels * kRows);
  EXPECT_EQ(graph->getOutputImage("view", first.data()), 0);
  EXPECT_TRUE(std::equal(first.begin(), first.end(), corner));

  const InputDesc batch = test::imageDesc(pixels.data(), 2, 2, 3, 0, 2);
  ASSERT_EQ(graph->setInput("batch", &batch), 0);
  int32_t h, w, c, d;
  EXPECT_EQ(graph->getInputShape("batch", &h, &w, &c, &d), 0);
  EXPECT_EQ(std::vector<int32_t>({h, w, c, d}), std::vector<int32_t>({2, 2, 3, 2}));
  EXPECT_EQ(graph->getOutputByteSize("batch", &bytes), 0);
  EXPECT_EQ(bytes, 24);
}

struct RefusedCase {
  InputDesc desc;
  int result;
  const char* message;
};

TEST_F(GraphSlots, SetInputRefusesInvalidDescriptionsAndForgetsTheOldValue) {
  create();
  const unsigned char pixel[4] = {};
  const RefusedCase cases[] = {
      {test::imageDesc(nullptr, 1, 1, 1), 5, "input pData is nullptr!"},
      {test::imageDesc(pixel, 0, 1, 1), 5, "input shape is less than 1!"},
      {test::imageDesc(pixel, 1, 1, 1, 0, 0), 5, "input shape is less than 1!"},
      {test::imageDesc(pixel, 65536, 65536, 1), 5, "input data size is out of range!"},
      {test::imageDesc(pixel, 46341, 46341, 1, 1), 5, "input data size is out of range!"},
      {test::imageDesc(pixel, 65536, 65536, 65536, 0, 65536), 5, "input data size is out of range!"},
      {test::imageDesc(pixel, 2, 2, 1, 1 << 30), 5, "input data size is out of range!"},
      {test::imageDesc(pixel, 2, 2, 1, -4), 4, "Failed to create memory for input data."},
      {test::textDesc(u"x", 0), 5, "input data length is less than 1!"},
      {test::textDesc(u"x", 1 << 30), 5, "input data size is out of range!"},
      {test::wordsDesc(nullptr, 1), 5, "input pData is nullptr!"},
      {test::wordsDesc(reinterpret_cast<const int32_t*>(pixel), -1), 4,
       "Failed to create memory for input data."},
      {InputDesc{7, 0, 0, pixel, 1, 1, 1, 1, 1, 0}, 5, "input majon type is invalid!"},
  };
  for (const RefusedCase& c : cases) {
    const InputDesc good = test::imageDesc(pixel, 1, 1, 1);
    ASSERT_EQ(graph->setInput("in", &good), 0);
    EXPECT_EQ(graph->setInput("in", &c.desc), c.result) << c.message;
    EXPECT_EQ(test::errorText(*graph), c.message);
    int32_t h, w, ch, d;
    // pData null changes nothing; every later refusal has already removed the old value.
    const bool kept = std::string(c.message) == "input pData is nullptr!";
    EXPECT_EQ(graph->getInputShape("in", &h, &w, &ch, &d), kept ? 0 : 8) << c.message;
  }
  for (const auto& entry : log.entries()) EXPECT_EQ(entry.function, "vindral::Graph::setInput");
  EXPECT_EQ(graph->setInput(nullptr, &cases[0].desc), 5);
  EXPECT_EQ(test::errorText(*graph), "input name is nullptr!");
  EXPECT_EQ(graph->setInput("in", nullptr), 5);
  EXPECT_EQ(test::errorText(*graph), "input desc is nullptr!");
  EXPECT_TRUE(outputs().empty());  // "in" never becomes an output
}

TEST_F(GraphSlots, TextAndWordInputsAreCopiedAndWordsMayBeEmpty) {
  create();
  const InputDesc text = test::textDesc(u"abc", 3);
  EXPECT_EQ(graph->setInput("text", &text), 0);
  const int32_t none = 0;
  const InputDesc words = test::wordsDesc(&none, 0);
  EXPECT_EQ(graph->setInput("words", &words), 0);
  int32_t h, w, c, d;
  EXPECT_EQ(graph->getInputShape("words", &h, &w, &c, &d), 0);
  EXPECT_EQ(std::vector<int32_t>({h, w, c, d}), std::vector<int32_t>({1, 1, 1, 1}));  // -1 reads as 1
  EXPECT_EQ(graph->removeInput("words"), 0);
  EXPECT_EQ(graph->getInputShape("words", &h, &w, &c, &d), 8);
  EXPECT_EQ(graph->removeInput("words"), 0);
  EXPECT_EQ(graph->removeInput(nullptr), 8);
}

TEST_F(GraphSlots, BoxListsAreCopiedFlatAndStay) {
  emitting("boxes", "[[[1, 2], [3, 4], [5, 6], [7, 8]], [[9, 10], [11, 12], [13, 14], [15, 16]]]");
  int32_t size = 0, bytes = 0;
  ASSERT_EQ(graph->getOutputSize("out", &size), 0);
  EXPECT_EQ(size, 1 + 2 + 8 + 16);
  ASSERT_EQ(graph->getOutputByteSize("out", &bytes), 0);
  EXPECT_EQ(bytes, 4 * 27);
  std::vector<int32_t> flat(27, -1);
  EXPECT_EQ(graph->getOutputInts("out", flat.data()), 0);
  EXPECT_EQ(std::vector<int32_t>(flat.begin(), flat.begin() + 9),
            (std::vector<int32_t>{2, 4, 2, 1, 2, 2, 3, 4, 2}));
  EXPECT_EQ(flat.back(), 16);
  EXPECT_EQ(graph->getOutputInts("out", nullptr), 0);
  EXPECT_EQ(graph->getOutputSize("out", &size), 0);  // still there
  EXPECT_EQ(graph->getOutput("copy", flat.data()), 0);
}

TEST_F(GraphSlots, FloatTablesAreCopiedFlatAndStayWhileFloatListsAreTaken) {
  emitting("table", "[[0.5, 1.5], []]");
  int32_t size = 0;
  ASSERT_EQ(graph->getOutputSize("out", &size), 0);
  EXPECT_EQ(size, 5);
  std::vector<float> flat(5, -1.0f);
  EXPECT_EQ(graph->getOutputFloats("out", flat.data()), 0);
  EXPECT_EQ(flat, (std::vector<float>{2, 2, 0.5f, 1.5f, 0}));
  EXPECT_EQ(graph->getOutputSize("out", &size), 0);

  emitting("floats", "[1, 2, 3]");
  ASSERT_EQ(graph->getOutputSize("out", &size), 0);
  EXPECT_EQ(size, 3);
  std::vector<float> floats(3);
  EXPECT_EQ(graph->getOutputFloats("out", nullptr), 8);  // refused, and nothing is removed
  EXPECT_EQ(graph->getOutputFloats("out", floats.data()), 0);
  EXPECT_EQ(floats, (std::vector<float>{1, 2, 3}));
  EXPECT_EQ(graph->getOutputSize("out", &size), 8);  // taken
  floats.assign(3, 9.0f);
  EXPECT_EQ(graph->getOutputFloats("out", floats.data()), 0);  // absent: 0, nothing written
  EXPECT_EQ(floats[0], 9.0f);
  EXPECT_EQ(graph->getOutput("copy", floats.data()), 0);
  EXPECT_EQ(floats[2], 3.0f);
}

TEST_F(GraphSlots, WideStringsReportTwoMoreBytesThanTheyWrite) {
  emitting("text", R"("hello")");
  int32_t size = 0, bytes = 0;
  ASSERT_EQ(graph->getOutputSize("out", &size), 0);
  EXPECT_EQ(size, 6);
  ASSERT_EQ(graph->getOutputByteSize("out", &bytes), 0);
  EXPECT_EQ(bytes, 14);
  std::u16string text(7, u'#');
  EXPECT_EQ(graph->getOutputWString("out", text.data()), 0);
  EXPECT_EQ(text, std::u16string(u"hello\0#", 7));
  EXPECT_EQ(graph->getOutputWString("out", text.data()), 8);
}

TEST_F(GraphSlots, ScalarsAreTakenOnceByTheirOwnGetterOrByGetOutput) {
  emitting("bool", "true");
  bool flag = false;
  int32_t integer = 0;
  EXPECT_EQ(graph->getInt("out", &integer), 8);  // another kind: stays
  EXPECT_EQ(graph->getBool("out", &flag), 0);
  EXPECT_TRUE(flag);
  EXPECT_EQ(graph->getBool("out", &flag), 8);
  int32_t bytes = 0;
  EXPECT_EQ(graph->getOutputByteSize("copy", &bytes), 0);
  EXPECT_EQ(bytes, 1);
  int32_t size = 0;
  EXPECT_EQ(graph->getOutputSize("copy", &size), 8);
  unsigned char raw = 0;
  EXPECT_EQ(graph->getOutput("copy", &raw), 0);
  EXPECT_EQ(raw, 1);
  EXPECT_EQ(graph->getOutput("copy", &raw), 8);
}

TEST_F(GraphSlots, KindsWithoutACallerLayoutAnswerEight) {
  for (const char* kind : {"tensor", "mat"}) {
    emitting(kind, "0");
    int32_t size = 0;
    char buffer[64];
    EXPECT_EQ(graph->getOutputSize("out", &size), 8) << kind;
    EXPECT_EQ(graph->getOutputByteSize("out", &size), 8) << kind;
    EXPECT_EQ(graph->getOutput("out", buffer), 8) << kind;
    EXPECT_EQ(outputs(), (std::vector<std::string>{"copy", "graph.json", "out"}));
  }
}

TEST_F(GraphSlots, OutputNamesComeFromTheLastCountAndIndicesAreChecked) {
  emitting("int", "1");
  const unsigned char pixel = 0;
  const InputDesc image = test::imageDesc(&pixel, 1, 1, 1);
  ASSERT_EQ(graph->setInput("image", &image), 0);
  EXPECT_EQ(outputs(), (std::vector<std::string>{"copy", "graph.json", "out"}));
  int32_t length = 0;
  char name[32];
  EXPECT_EQ(graph->getOutputNameLength(3, &length), 7);
  EXPECT_EQ(graph->getOutputNameLength(-1, &length), 7);
  EXPECT_EQ(graph->getOutputName(3, name), 7);
  EXPECT_EQ(graph->getOutputName(0, nullptr), 8);
  EXPECT_EQ(graph->getOutputCount(nullptr), 8);
}

TEST_F(GraphSlots, TheHeldTextIsTheFirstErrorSinceTheLastSetInput) {
  create(R"("first": {"nodeType": "LoadModelNode", "action": "fail", "code": 5})", "", "", {"first"});
  size_t length = 99;
  EXPECT_EQ(graph->getErrorMsgLength(&length), 0);
  EXPECT_EQ(length, 0u);
  char text[16] = "unchanged";
  EXPECT_EQ(graph->getErrorMsg(text), 0);
  EXPECT_STREQ(text, "unchanged");
  EXPECT_EQ(graph->run(), 5);
  EXPECT_EQ(graph->run(), 5);
  EXPECT_EQ(test::errorText(*graph), "probe failed with 5");
  EXPECT_EQ(test::errorText(*graph), "probe failed with 5");  // reading does not clear it
  const unsigned char pixel = 0;
  const InputDesc image = test::imageDesc(&pixel, 1, 1, 1);
  ASSERT_EQ(graph->setInput("image", &image), 0);
  EXPECT_EQ(test::errorText(*graph), "");
  EXPECT_EQ(graph->getErrorMsgLength(nullptr), 8);
  EXPECT_EQ(graph->getErrorMsg(nullptr), 8);
  EXPECT_EQ(graph->reserved20(), 0);
  EXPECT_EQ(graph->reserved21(), 0);
}

TEST_F(GraphSlots, ExceptionsStopAtTheSlotWithTheNodeNameAndTheGraphStaysUsable) {
  create(R"("thrower": {"nodeType": "LoadModelNode", "action": "throw", "value": "disk on fire"},
            "hungry": {"nodeType": "LoadModelNode", "action": "throw", "value": "bad_alloc"})",
         "", "", {"thrower"});
  EXPECT_EQ(graph->run(), 8);
  EXPECT_EQ(test::errorText(*graph), "thrower node has exception: disk on fire");
  EXPECT_EQ(log.entries().back().function, "vindral::Graph::run");
  EXPECT_EQ(graph->run(), 8);

  create(R"("hungry": {"nodeType": "LoadModelNode", "action": "throw", "value": "bad_alloc"})", "", "",
         {"hungry"});
  EXPECT_EQ(graph->run(), 4);
  EXPECT_EQ(test::errorText(*graph), "hungry node has exception: out of memory");
  const unsigned char pixel = 0;
  const InputDesc image = test::imageDesc(&pixel, 1, 1, 1);
  EXPECT_EQ(graph->setInput("image", &image), 0);
  EXPECT_EQ(outputs(), std::vector<std::string>{"graph.json"});
}

TEST_F(GraphSlots, InputBuffersSharedUnderSeveralNamesAreFreedOnceByTheirLastHolder) {
  // The probe copies the record under two more names; the final node releases all three. Under the
  // sanitisers a double free or a leak fails this test.
  create(R"("probe": {"nodeType": "LoadModelNode", "action": "copyInput"})",
         R"("probe": {"input": ["image"], "output": ["a", "b"]})", R"("image", "a", "b")");
  std::vector<unsigned char> pixels(12, 3);
  const InputDesc image = test::imageDesc(pixels.data(), 2, 2, 3);
  for (int run = 0; run < 3; ++run) {
    ASSERT_EQ(graph->setInput("image", &image), 0);
    ASSERT_EQ(graph->run(), 0);
    EXPECT_EQ(outputs(), std::vector<std::string>{"graph.json"});
  }
  // Left in the stream, overwritten by the next run, or still there when the graph goes: no leak either.
  create(R"("probe": {"nodeType": "LoadModelNode", "action": "copyInput"})",
         R"("probe": {"input": ["image"], "output": ["a", "b"]})");
  ASSERT_EQ(graph->setInput("image", &image), 0);
  ASSERT_EQ(graph->run(), 0);
  ASSERT_EQ(graph->run(), 0);
  std::vector<unsigned char> copy(12);
  EXPECT_EQ(graph->getOutputImage("a", copy.data()), 0);
  EXPECT_EQ(copy, pixels);
}

}  // namespace
}  // namespace vindral
