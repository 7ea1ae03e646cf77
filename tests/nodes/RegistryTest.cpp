/*
 * Goes from the id to the node: the type name is looked up in nodeTypeTable(), the registry is
 * asked for the id, and a node made from that name must report the same id.
 */
#include <gtest/gtest.h>

#include "nodes/NodeHarness.h"

namespace vindral {
namespace {

TEST(NodesRoom, EveryClassIsRegisteredUnderItsTypeIdAndReportsIt) {
  const std::pair<NodeType, const char*> minimal[] = {
      {NodeType_InputToCVMatNode, ""},
      {NodeType_InputToFloatArrayNode, ""},
      {NodeType_CheckInputDataNode, R"(, "channel": [])"},
      {NodeType_CheckRuntimeMemNode, ""},
      {NodeType_ResizeNode, R"(, "width": 1, "height": 1, "equalProportion": false)"},
      {NodeType_ResizeLimitSizeNode, R"(, "width": 1, "height": 1, "equalProportion": false)"},
      {NodeType_PaddingNode, R"(, "width": 1, "height": 1, "borderType": 0, "makeBorderType": 0)"},
      {NodeType_PaddingFilterMinNode, R"(, "width": 1, "height": 1, "borderType": 0, "makeBorderType": 0)"},
      {NodeType_ConvertToNode, R"(, "rtype": 5, "alpha": 1, "beta": 0)"},
      {NodeType_NormalizeByChannelNode, R"(, "rtype": 5, "scale": [], "bias": [])"},
      {NodeType_CvtColorNode, R"(, "code": "RGB")"},
      {NodeType_TransposeNode, R"(, "count": 3)"},
      {NodeType_CvArithmeticNode, R"(, "mathArithmetic": 0, "scalarArray": [0, 0, 0, 0])"},
      {NodeType_CheckVecNotEmptyNode, ""},
      {NodeType_CVMatToInputDataNode, ""},
      {NodeType_PaddingFixedMultipleNode, R"(, "fixedMultiple": 32, "borderType": 0, "makeBorderType": 0)"},
  };
  for (const auto& [id, members] : minimal) {
    // The id serves as the index into the table, so an entry in the wrong position yields another
    // type's name and fails the id comparison below.
    const char* type = nodeTypeTable()[id].typeName;
    ASSERT_TRUE(nodeRegistry().contains(id)) << type;
    // The members begin with their own comma, so an empty string still gives valid JSON, such as
    // {"nodeType": "X"}.
    const test::NodeRun run(std::string(R"({"nodeType": ")") + type + "\"" + members + "}");
    ASSERT_NE(run.node(), nullptr) << type;
    EXPECT_EQ(run.node()->getType(), id) << type;
  }
}

}  // namespace
}  // namespace vindral
