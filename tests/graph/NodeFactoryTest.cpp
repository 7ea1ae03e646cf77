#include <gtest/gtest.h>

#include "graph/Node.h"
#include "support/TestSupport.h"

namespace vindral {
namespace {

ConfigMap withType(const Json::Value& type) {
  return {{"nodeType", type}};
}

TEST(CreateNode, RefusesTypesOutsideTheTableOrWithoutAClass) {
  EXPECT_EQ(createNode(withType("LoadModelNode")), nullptr);
  EXPECT_EQ(createNode(withType("NoSuchNode")), nullptr);
  EXPECT_EQ(createNode(withType("startnode")), nullptr);  // case matters
  EXPECT_EQ(createNode(withType(0)), nullptr);
  EXPECT_EQ(createNode({}), nullptr);
  const auto start = createNode(withType("StartNode"));
  ASSERT_NE(start, nullptr);
  EXPECT_EQ(start->getType(), NodeType_StartNode);
}

TEST(NodeTypeTable, HasFiftyOneNamesInIdOrderWithOcrSpelledInCapitals) {
  const auto table = nodeTypeTable();
  ASSERT_EQ(table.size(), 51u);
  for (size_t id = 0; id < table.size(); ++id) EXPECT_EQ(static_cast<size_t>(table[id].id), id);
  EXPECT_EQ(nodeTypeId("OCRBoxDetectPostNode"), 31);
  EXPECT_EQ(nodeTypeId("OcrBoxDetectPostNode"), -1);
  EXPECT_STREQ(nodeClassName(31), "OcrBoxDetectPostNode");
  EXPECT_EQ(table[NodeType_LoadModelNode].className, nullptr);
  EXPECT_EQ(nodeTypeId("PaddingFixedMultipleNode"), 50);
}

TEST(NodeRegistry, EveryRegisteredClassReportsTheIdItIsRegisteredUnder) {
  ASSERT_FALSE(nodeRegistry().empty());
  for (const auto& [id, item] : nodeRegistry()) {
    ConfigMap config = withType(nodeTypeTable()[static_cast<size_t>(id)].typeName);
    const auto node = item->create(config);
    // A node whose required keys are missing fails its init; those that need none are checked here.
    if (node) {
      EXPECT_EQ(node->getType(), id) << nodeClassName(id);
    }
  }
  EXPECT_FALSE(nodeRegistry().contains(NodeType_LoadModelNode));
}

TEST(NodeRegistry, ALaterItemReplacesAnEarlierOneAndUnregistersOnlyItself) {
  {
    const test::ProbeNodeRegistration probe;
    EXPECT_TRUE(nodeRegistry().contains(NodeType_LoadModelNode));
    const auto node = createNode({{"nodeType", "LoadModelNode"}, {"action", "count"}});
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->getType(), NodeType_LoadModelNode);
  }
  EXPECT_FALSE(nodeRegistry().contains(NodeType_LoadModelNode));
}

TEST(CreateNode, AFailedInitIsLoggedWithTheClassAndOperationAndGivesNull) {
  const test::CapturedLog log;
  EXPECT_EQ(createNode({{"nodeType", "FinalNode"}, {"release", "input"}}), nullptr);
  const auto entries = log.entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].text, "FloatArrayToRect node get output name failed!");
  EXPECT_EQ(entries[0].function, "vindral::FinalNode::init");
  EXPECT_EQ(entries[0].module, "vindral");
  EXPECT_EQ(entries[0].level, LogLevel_Error);
}

}  // namespace
}  // namespace vindral
