#include <gtest/gtest.h>

#include "NodeHarness.h"

namespace vindral::test {
namespace {

TEST(NodeRegistration, EveryNodeOfTheRoomIsMadeByItsTypeNameAndReportsItsId) {
  const struct {
    const char* config;
    int id;
  } cases[] = {
      {R"({"nodeType": "PerspectiveTransformNode"})", NodeType_PerspectiveTransformNode},
      {R"({"nodeType": "CropNode", "cropMode": 1})", NodeType_CropNode},
      {R"({"nodeType": "ConcatNode", "concatMode": 0})", NodeType_ConcatNode},
      {R"({"nodeType": "TwoDimFloatDataFilterNode", "scoreIndex": 0, "threshold": 0, "filterMode": 0})",
       NodeType_TwoDimFloatDataFilterNode},
      {R"({"nodeType": "SigmoidNode"})", NodeType_SigmoidNode},
      {R"({"nodeType": "EigenvalueNode"})", NodeType_EigenvalueNode},
      {R"({"nodeType": "SoftMaxNode"})", NodeType_SoftMaxNode},
      {R"({"nodeType": "NMSNode", "threshold": 0.5, "scoreIndex": 4, "borderIndexs": [0, 1, 2, 3]})",
       NodeType_NMSNode},
      {R"({"nodeType": "WordToIndexNode", "lutFileName": "lut.json"})", NodeType_WordToIndexNode},
      {R"({"nodeType": "WordIndexPaddingNode", "maxLength": 1, "wordIndexPaddingType": 0,
           "wordIndexPaddingValue": 0})",
       NodeType_WordIndexPaddingNode},
      {R"({"nodeType": "ThresholdNode", "thresh": 1, "maxValue": 1})", NodeType_ThresholdNode},
      {R"({"nodeType": "DilateNode", "shapeType": 0, "kWidth": 3, "kHeight": 3})", NodeType_DilateNode},
      {R"({"nodeType": "FindMostRepresentativeAngleNode"})", NodeType_FindMostRepresentativeAngleNode},
      {R"({"nodeType": "GetAnglesFromRectsNode"})", NodeType_GetAnglesFromRectsNode},
      {R"({"nodeType": "RotateMatNode"})", NodeType_RotateMatNode},
  };
  for (const auto& c : cases) {
    NodeUnderTest node(c.config);
    ASSERT_TRUE(node) << c.config;
    EXPECT_EQ(node.node().getType(), c.id) << c.config;
  }
}

}  // namespace
}  // namespace vindral::test
