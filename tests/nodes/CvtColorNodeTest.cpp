/*
 * Checks the colour conversion node against OpenCV's own cvtColor. The node knows the target from
 * its config and the source only from the channel count of the matrix, so the table pairs target
 * names with counts and names the conversion that must result. Where no conversion is due, the
 * output has to be the input's own buffer.
 */
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "support/NodeHarness.h"
#include "support/TestSupport.h"

namespace vindral {
namespace {

using test::NodeHarness;

// OpenCV's conversion codes are not negative, so −1 cannot be mistaken for one.
constexpr int kPassThrough = -1;

struct ColorCase {
  const char* code;
  int channels;
  int conversion;  ///< the library's code, or kPassThrough
};

// One channel is read as grey, three as RGB and four as BGRA. The order therefore differs between
// three and four: "RGB" keeps a three-channel image as it is, but reorders a four-channel one.
TEST(CvtColorNode, ReadsTheSourceLayoutFromTheChannelCountAlone) {
  const ColorCase cases[] = {
      {"RGB", 1, cv::COLOR_GRAY2RGB},   {"RGBA", 1, cv::COLOR_GRAY2RGBA}, {"BGR", 1, cv::COLOR_GRAY2BGR},
      {"BGRA", 1, cv::COLOR_GRAY2BGRA}, {"GRAY", 1, kPassThrough},        {"RGB", 3, kPassThrough},
      {"RGBA", 3, cv::COLOR_RGB2RGBA},  {"BGR", 3, cv::COLOR_RGB2BGR},    {"BGRA", 3, cv::COLOR_RGB2BGRA},
      {"GRAY", 3, cv::COLOR_RGB2GRAY},  {"RGB", 4, cv::COLOR_BGRA2RGB},   {"RGBA", 4, cv::COLOR_BGRA2RGBA},
      {"BGR", 4, cv::COLOR_BGRA2BGR},   {"BGRA", 4, kPassThrough},        {"GRAY", 4, cv::COLOR_BGRA2GRAY},
      {"rgb", 3, kPassThrough},         {"rgb", 1, cv::COLOR_GRAY2RGB},  // unknown names count as RGB
      {"Lab", 4, cv::COLOR_BGRA2RGB},
  };
  for (const ColorCase& c : cases) {
    NodeHarness run(std::string(R"({"nodeType": "CvtColorNode", "code": ")") + c.code + R"("})");
    cv::Mat image(3, 4, CV_8UC(c.channels));
    // Random pixels make swapped channels visible, which a uniform grey image would hide. The
    // upper bound 256 is exclusive.
    cv::randu(image, 0, 256);
    run.stream.setMat("in", image);
    ASSERT_EQ(run.run({"in"}, {"out", "copy"}), 0) << c.code << " " << c.channels;
    const cv::Mat out = run.mat();
    EXPECT_EQ(out.data, run.mat("copy").data);
    if (c.conversion == kPassThrough) {
      EXPECT_EQ(out.data, image.data) << c.code << " " << c.channels;
      // The marker must not reach cvtColor below, as it is no valid code.
      continue;
    }
    cv::Mat expected;
    cv::cvtColor(image, expected, c.conversion);
    EXPECT_TRUE(test::sameMat(out, expected)) << c.code << " " << c.channels;
  }
}

TEST(CvtColorNode, RefusesWhatItCannotConvert) {
  test::expectInitRefusals({
      {R"({"nodeType": "CvtColorNode"})", "CvtColor node init param failed!!"},
      {R"({"nodeType": "CvtColorNode", "code": ""})", "CvtColor node get dsecn failed!"},
      {R"({"nodeType": "CvtColorNode", "code": 4})", "CvtColor node get dsecn failed!"},
  });

  // The channel count is known only at run time, so this config passes init; the input is taken
  // even though the run fails.
  NodeHarness twoChannels(R"({"nodeType": "CvtColorNode", "code": "GRAY"})");
  twoChannels.stream.setMat("in", cv::Mat(2, 2, CV_8UC2));
  EXPECT_EQ(twoChannels.run(), 8);
  EXPECT_EQ(twoChannels.error(), "CvtColor node color type invalid!");
  EXPECT_EQ(twoChannels.stream.size(), 0u);
}

}  // namespace
}  // namespace vindral
