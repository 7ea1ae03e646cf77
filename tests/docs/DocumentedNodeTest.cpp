// The node that docs/architecture.md shows, built from the page's own text under a type id that names no
// class of the library, so that the page's example cannot drift from the node base.
#include <gtest/gtest.h>

#include "support/NodeHarness.h"

namespace vindral::test {
namespace {

TEST(DocumentedNode, ReadsItsKeysWithTheirConditionsAndBlursUnderEveryOutputName) {
  expectInitRefusals({
      {R"({"nodeType": "LoadModelNode", "kHeight": 1})", "Blur node init param failed!!", "Node"},
      {R"({"nodeType": "LoadModelNode", "kWidth": 2, "kHeight": 1})", "Blur node get kWidth failed!", "Node"},
      {R"({"nodeType": "LoadModelNode", "kWidth": 3, "kHeight": "1"})", "Blur node get kHeight failed!",
       "Node"},
      {R"({"nodeType": "LoadModelNode", "kWidth": 3, "kHeight": 0})",
       "Blur node kHeight is not a positive odd number!", "Node"},
      {R"({"nodeType": "LoadModelNode", "kWidth": 3, "kHeight": 1, "borderType": 3})",
       "Blur node borderType cannot wrap!", "Node"},
  });

  // A box of three along a row: each value the mean of itself and its neighbours, worked out by hand.
  const struct {
    const char* config;
    std::vector<double> blurred;
  } cases[] = {
      // Reflect-101 mirrors about the edge pixel: 0 has 3 on both sides, 12 has 9.
      {R"({"nodeType": "LoadModelNode", "kWidth": 3, "kHeight": 1})", {2, 3, 6, 9, 10}},
      // A constant border is 0.
      {R"({"nodeType": "LoadModelNode", "kWidth": 3, "kHeight": 1, "borderType": 0})", {1, 3, 6, 9, 7}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.config);
    NodeHarness node(c.config, {"image"}, {"a", "b"});
    ASSERT_TRUE(node);
    node.stream.setMat("image", (cv::Mat_<uint8_t>(1, 5) << 0, 3, 6, 9, 12));
    ASSERT_EQ(node.run(), Result_Success);
    EXPECT_EQ(elements(node.mat("a")), c.blurred);
    EXPECT_EQ(elements(node.mat("b")), c.blurred);
    EXPECT_EQ(node.stream.find("image"), nullptr) << "the input is taken";

    EXPECT_EQ(node.run(), Result_Failed);
    EXPECT_EQ(node.error(), "Blur node pop input data failed!");
  }
}

}  // namespace
}  // namespace vindral::test
