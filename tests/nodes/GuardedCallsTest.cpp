/*
 * Makes OpenCV throw inside several image nodes and checks two things after each call: the
 * exception became result code 8 with a log entry, and the process-wide new handler is again the
 * one the host had set. The configs are accepted at init and fail only when the library is called.
 * A last run that succeeds checks that the handler comes back on the normal path as well.
 */
#include <gtest/gtest.h>

#include <new>

#include "support/NodeHarness.h"
#include "support/TestSupport.h"

namespace vindral {
namespace {

// A new handler must free memory, throw bad_alloc or end the program; this one throws. The test
// mainly needs its address, to recognise it later.
void hostHandler() {
  throw std::bad_alloc();
}

// The prefix is compared with the start of the log text, the function name with the whole field,
// so both must match the nodes' spelling to the letter.
struct GuardedCase {
  const char* config;
  cv::Mat input;
  const char* prefix;
  const char* function;
};

TEST(GuardedCalls, ReportTheLibrarysExceptionAndGiveTheHostItsNewHandlerBack) {
  const test::CapturedLog log;
  const cv::Mat image(8, 8, CV_8UC3, cv::Scalar(1, 2, 3));
  // Each input is valid in itself; it is the flag, the border type, the negative multiple or the
  // element type that the library rejects. The last case uses 32-bit integers, which cvtColor does
  // not convert.
  const GuardedCase cases[] = {
      {R"({"nodeType": "ResizeNode", "width": 4, "height": 4, "equalProportion": false, "interpolationFlag": 99})",
       image, "Resize node has exception: OpenCV(", "vindral::ResizeNode::forwrad"},
      {R"({"nodeType": "ResizeLimitSizeNode", "width": 4, "height": 4, "equalProportion": false,
           "interpolationFlag": 99})",
       image, "ResizeLimitSizeNode node has exception: OpenCV(", "vindral::ResizeLimitSizeNode::forwrad"},
      {R"({"nodeType": "PaddingNode", "width": 9, "height": 9, "borderType": 77, "makeBorderType": 0})",
       image, "OpenCV exception caught: OpenCV(", "vindral::PaddingNode::forwrad"},
      {R"({"nodeType": "PaddingFilterMinNode", "width": 9, "height": 9, "borderType": 77, "makeBorderType": 0})",
       image, "OpenCV exception caught: OpenCV(", "vindral::PaddingFilterMinNode::forwrad"},
      {R"({"nodeType": "PaddingFixedMultipleNode", "fixedMultiple": -3, "borderType": 0, "makeBorderType": 1})",
       image, "OpenCV exception caught: OpenCV(", "vindral::PaddingFixedMultipleNode::forwrad"},
      {R"({"nodeType": "CvtColorNode", "code": "GRAY"})", cv::Mat(2, 2, CV_32SC3),
       "CvtColor node has exception: OpenCV(", "vindral::CvtColorNode::forwrad"},
  };
  // The handler is global to the process, so the old one is kept and put back at the end for the
  // tests that follow.
  const std::new_handler previous = std::set_new_handler(hostHandler);
  for (const GuardedCase& c : cases) {
    test::NodeHarness run(c.config);
    ASSERT_TRUE(run) << c.config;
    run.stream.setMat("in", c.input);
    EXPECT_EQ(run.run(), 8) << c.config;
    EXPECT_EQ(std::get_new_handler(), &hostHandler) << c.config;
    // A search with rfind from position 0 can only match at the start. The rest of the text holds
    // OpenCV's version and source position, which differ between builds.
    EXPECT_EQ(log.entries().back().text.rfind(c.prefix, 0), 0u) << log.entries().back().text;
    EXPECT_EQ(log.entries().back().function, c.function);
    EXPECT_EQ(run.stream.size(), 0u);
  }
  test::NodeHarness converts(R"({"nodeType": "ConvertToNode", "rtype": 5, "alpha": 1, "beta": 0})");
  converts.stream.setMat("in", image);
  EXPECT_EQ(converts.run(), 0);
  EXPECT_EQ(std::get_new_handler(), &hostHandler);
  std::set_new_handler(previous);
}

}  // namespace
}  // namespace vindral
