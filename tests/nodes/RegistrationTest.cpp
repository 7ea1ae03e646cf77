/*
 * Creates one node per listed type from a JSON config and checks that the object reports the id
 * belonging to that type name. The table pairs the text used in configs with the NodeType
 * constant, so a registration that binds a name to another class, or a class that returns another
 * id, fails here. No node is run; creation and init are all that is exercised.
 */
#include <gtest/gtest.h>

#include "support/NodeHarness.h"

namespace vindral::test {
namespace {

TEST(NodeRegistration, EveryNodeOfTheRoomIsMadeByItsTypeNameAndReportsItsId) {
  // Each config has to satisfy the init of its node, so a newly required key must be added here as
  // well. Empty lists are enough for "channel", "scale" and "bias". The test writes no lut.json,
  // so creating WordToIndexNode must succeed without that file being supplied here. The list is
  // kept by hand: a type without a row goes unnoticed.
  const struct {
    const char* config;
    int id;
  } cases[] = {
      {R"({"nodeType": "InputToCVMatNode"})", NodeType_InputToCVMatNode},
      {R"({"nodeType": "InputToFloatArrayNode"})", NodeType_InputToFloatArrayNode},
      {R"({"nodeType": "CheckInputDataNode", "channel": []})", NodeType_CheckInputDataNode},
      {R"({"nodeType": "CheckRuntimeMemNode"})", NodeType_CheckRuntimeMemNode},
      {R"({"nodeType": "ResizeNode", "width": 1, "height": 1, "equalProportion": false})",
       NodeType_ResizeNode},
      {R"({"nodeType": "ResizeLimitSizeNode", "width": 1, "height": 1, "equalProportion": false})",
       NodeType_ResizeLimitSizeNode},
      {R"({"nodeType": "PaddingNode", "width": 1, "height": 1, "borderType": 0, "makeBorderType": 0})",
       NodeType_PaddingNode},
      {R"({"nodeType": "PaddingFilterMinNode", "width": 1, "height": 1, "borderType": 0, "makeBorderType": 0})",
       NodeType_PaddingFilterMinNode},
      {R"({"nodeType": "ConvertToNode", "rtype": 5, "alpha": 1, "beta": 0})", NodeType_ConvertToNode},
      {R"({"nodeType": "NormalizeByChannelNode", "rtype": 5, "scale": [], "bias": []})",
       NodeType_NormalizeByChannelNode},
      {R"({"nodeType": "CvtColorNode", "code": "RGB"})", NodeType_CvtColorNode},
      {R"({"nodeType": "TransposeNode", "count": 3})", NodeType_TransposeNode},
      {R"({"nodeType": "PerspectiveTransformNode"})", NodeType_PerspectiveTransformNode},
      {R"({"nodeType": "CvArithmeticNode", "mathArithmetic": 0, "scalarArray": [0, 0, 0, 0]})",
       NodeType_CvArithmeticNode},
      {R"({"nodeType": "CropNode", "cropMode": 1})", NodeType_CropNode},
      {R"({"nodeType": "ConcatNode", "concatMode": 0})", NodeType_ConcatNode},
      {R"({"nodeType": "TwoDimFloatDataFilterNode", "scoreIndex": 0, "threshold": 0, "filterMode": 0})",
       NodeType_TwoDimFloatDataFilterNode},
      {R"({"nodeType": "CheckVecNotEmptyNode"})", NodeType_CheckVecNotEmptyNode},
      {R"({"nodeType": "SigmoidNode"})", NodeType_SigmoidNode},
      {R"({"nodeType": "EigenvalueNode"})", NodeType_EigenvalueNode},
      {R"({"nodeType": "SoftMaxNode"})", NodeType_SoftMaxNode},
      {R"({"nodeType": "NMSNode", "threshold": 0.5, "scoreIndex": 4, "borderIndexs": [0, 1, 2, 3]})",
       NodeType_NMSNode},
      {R"({"nodeType": "CVMatToInputDataNode"})", NodeType_CVMatToInputDataNode},
      {R"({"nodeType": "WordToIndexNode", "lutFileName": "lut.json"})", NodeType_WordToIndexNode},
      {R"({"nodeType": "WordIndexPaddingNode", "maxLength": 1, "wordIndexPaddingType": 0,
           "wordIndexPaddingValue": 0})",
       NodeType_WordIndexPaddingNode},
      {R"({"nodeType": "ThresholdNode", "thresh": 1, "maxValue": 1})", NodeType_ThresholdNode},
      {R"({"nodeType": "DilateNode", "shapeType": 0, "kWidth": 3, "kHeight": 3})", NodeType_DilateNode},
      {R"({"nodeType": "FindMostRepresentativeAngleNode"})", NodeType_FindMostRepresentativeAngleNode},
      {R"({"nodeType": "GetAnglesFromRectsNode"})", NodeType_GetAnglesFromRectsNode},
      {R"({"nodeType": "RotateMatNode"})", NodeType_RotateMatNode},
      {R"({"nodeType": "PaddingFixedMultipleNode", "fixedMultiple": 32, "borderType": 0, "makeBorderType": 0})",
       NodeType_PaddingFixedMultipleNode},
  };
  for (const auto& c : cases) {
    NodeHarness node(c.config);
    // The node is dereferenced next, so a failed creation has to stop here. ASSERT_TRUE leaves the
    // whole test, which means that the rows after the first failing one are not tried; the config
    // in the message tells which one it was.
    ASSERT_TRUE(node) << c.config;
    // A wrong id does not end the loop, so one run can list several mismatches.
    EXPECT_EQ(node.node().getType(), c.id) << c.config;
  }
}

}  // namespace
}  // namespace vindral::test
