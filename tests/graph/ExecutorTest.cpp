/*
 * Builds graphs from JSON text, runs them and compares return codes, log messages and outputs.
 * Most tests go through the GraphTest fixture, where create must succeed before the graph can be
 * run and read; nodes of type LoadModelNode act as probes whose "action" decides whether they
 * count, emit a value or fail. The last test skips the fixture and hands nodes and a configuration
 * to a SequentialExecutor directly, to see how the name lists are read.
 */
#include <gtest/gtest.h>

#include "graph/Executor.h"
#include "support/TestSupport.h"

namespace vindral {
namespace {

using test::sequenceConfig;

using ExecutorRun = test::GraphTest;

TEST_F(ExecutorRun, TheOrderMustStartWithAStartNodeAndEndWithAFinalNode) {
  const std::string probeNode = R"("resize": {"nodeType": "LoadModelNode", "action": "count"})";
  // The start node is declared but not listed in the sequence, so "resize" comes first. Declaring
  // a node does not place it in the order.
  EXPECT_EQ(create(R"({"node": {"start": {"nodeType": "StartNode"}, "final": {"nodeType": "FinalNode"},)" +
                   probeNode + R"(}, "executor": {"executorType": "sequentialExecutor",
                   "sequence": ["resize", "final"], "dataStream": {}}})"),
            1);
  EXPECT_TRUE(log.has("m_topoSortNode first is not startNode, resize is first node now!"));
  EXPECT_TRUE(log.has("init executor failed!"));

  // Here the final node is absent, and "resize" ends the order.
  EXPECT_EQ(create(R"({"node": {"start": {"nodeType": "StartNode"},)" + probeNode +
                   R"(}, "executor": {"executorType": "sequentialExecutor", "sequence": ["start", "resize"],
                   "dataStream": {}}})"),
            1);
  EXPECT_TRUE(log.has("m_topoSortNode back is not finalNode!, resize is final node now!"));

  // A listed name without a node is dropped, which leaves nothing to run.
  EXPECT_EQ(create(R"({"node": {"start": {"nodeType": "StartNode"}}, "executor": {"executorType":
                   "sequentialExecutor", "sequence": ["nobody"], "dataStream": {}}})"),
            1);
  EXPECT_TRUE(log.has("m_topoSortNode is empty, no node of sequence exists!"));
}

struct SectionCase {
  std::string executor;  // members of the executor object besides its type
  // Text that the log must hold after the failed create.
  std::string message;
};

TEST_F(ExecutorRun, MalformedSectionsNameTheirFault) {
  // Each case spoils one thing and keeps what comes before it valid, so that initialisation gets
  // as far as the check under test.
  const SectionCase cases[] = {
      {R"("dataStream": {})", "initSequential can not find sequential key from executorConfig!"},
      {R"("sequence": "start", "dataStream": {})", "initSequential sequential is not array!"},
      {R"("sequence": ["start", 3], "dataStream": {})", "initSequential sequential element is not string!"},
      {R"("sequence": ["start", "final"])",
       "initSequential can not find dataStream key from executorConfig!"},
      {R"("sequence": ["start", "final"], "dataStream": []})", "initSequential dataStream is not object!"},
      {R"("sequence": ["start", "final"], "dataStream": {"start": 1}})",
       "initSequential dataStream element is not object!"},
  };
  for (const SectionCase& c : cases) {
    EXPECT_EQ(create(R"({"node": {"start": {"nodeType": "StartNode"}, "final": {"nodeType": "FinalNode"}},
                     "executor": {"executorType": "sequentialExecutor", )" +
                     c.executor + "}}"),
              1);
    EXPECT_TRUE(log.has(c.message)) << c.message;
  }
  // These two are the general messages for the sequence half and the data stream half; the cases
  // above have set off both.
  EXPECT_TRUE(log.has("initSequential is error!"));
  EXPECT_TRUE(log.has("initDataStream is error!"));
}

TEST_F(ExecutorRun, ANameListedTwiceRunsTwiceAndUnlistedNodesNeverRun) {
  // "nobody" is skipped without failing create as long as other nodes remain. "idle" would make
  // the run fail if it ran, so a result of 0 proves that it did not.
  ASSERT_EQ(create(sequenceConfig({"count", "count", "nobody"},
                                  R"("count": {"nodeType": "LoadModelNode", "action": "count"},
                                     "idle": {"nodeType": "LoadModelNode", "action": "fail"})",
                                  R"("count": {"output": ["runs"]})")),
            0);
  ASSERT_EQ(graph->run(), 0);
  int32_t runs = 0;
  EXPECT_EQ(graph->getInt("runs", &runs), 0);
  // Both turns use the same node, whose counter goes on from 1 to 2.
  EXPECT_EQ(runs, 2);
}

TEST_F(ExecutorRun, TheFirstFailingNodeStopsTheRunAndItsTextIsHeld) {
  ASSERT_EQ(create(sequenceConfig({"first", "second", "count"},
                                  R"("first": {"nodeType": "LoadModelNode", "action": "fail", "code": 5},
                                     "second": {"nodeType": "LoadModelNode", "action": "fail", "code": 7},
                                     "count": {"nodeType": "LoadModelNode", "action": "count"})",
                                  R"("count": {"output": ["runs"]})")),
            0);
  // The result is the first node's code; 7 would mean that the second had run as well.
  EXPECT_EQ(graph->run(), 5);
  EXPECT_EQ(test::errorText(*graph), "probe failed with 5");
  int32_t runs = 0;
  EXPECT_EQ(graph->getInt("runs", &runs), 8);  // nothing after the failure ran
  const auto entries = log.entries();
  // Stops the test here when the log is empty, since back() needs an element.
  ASSERT_FALSE(entries.empty());
  EXPECT_EQ(entries.back().function, "vindral::Node::forwrad");  // the probe's id names no class
}

TEST_F(ExecutorRun, RunParametersFlowToLaterNodesOfTheSameRunOnly) {
  // The producer must stand before the consumer, which reads "scale" from what the same run has
  // gathered so far.
  ASSERT_EQ(create(sequenceConfig({"producer", "consumer"},
                                  R"("producer": {"nodeType": "LoadModelNode", "action": "count",
                                                  "runParamOut": "scale"},
                                     "consumer": {"nodeType": "LoadModelNode", "action": "count",
                                                  "runParamIn": "scale"})",
                                  R"("producer": {"output": ["a"]}, "consumer": {"output": ["b"]})")),
            0);
  EXPECT_EQ(graph->run(), 0);
  EXPECT_EQ(graph->run(), 0);  // a fresh side stream each run, filled again by the producer

  // The new graph has no producer, so the consumer finds no "scale" and the run fails.
  ASSERT_EQ(create(sequenceConfig({"consumer"},
                                  R"("consumer": {"nodeType": "LoadModelNode", "action": "count",
                                                  "runParamIn": "scale"})",
                                  R"("consumer": {"output": ["b"]})")),
            0);
  // Counted after create, so that only what the run itself logs can make a difference.
  const auto logged = log.entries().size();
  EXPECT_EQ(graph->run(), 8);
  EXPECT_EQ(log.entries().size(), logged);  // a missing run parameter is not reported
  EXPECT_EQ(test::errorText(*graph), "");
}

TEST_F(ExecutorRun, FinalNodeReleasesOnlyInputRecordsOfItsList) {
  // The last argument is the final node's list. "first" is an input, "second" an output, and the 7
  // is no name at all, yet create still succeeds.
  ASSERT_EQ(create(sequenceConfig({"probe"},
                                  R"("probe": {"nodeType": "LoadModelNode", "action": "emit", "kind": "float",
                                               "value": 1.5})",
                                  R"("probe": {"output": ["second"]})", R"("first", "second", 7)")),
            0);
  const unsigned char pixel[3] = {1, 2, 3};
  const InputDesc image = test::imageDesc(pixel, 1, 1, 3);
  ASSERT_EQ(graph->setInput("first", &image), 0);
  ASSERT_EQ(graph->run(), 0);
  int32_t h, w, c, d;
  // The input record is gone after the run, so its shape can no longer be asked for, while the
  // output below stays readable under its listed name.
  EXPECT_EQ(graph->getInputShape("first", &h, &w, &c, &d), 8);
  float second = 0;
  EXPECT_EQ(graph->getFloat("second", &second), 0);
  EXPECT_EQ(second, 1.5f);
}

TEST_F(ExecutorRun, FramingNodesRunWithEmptyNameLists) {
  // Only the probe has a data stream entry; the nodes around it have no names to read or write and
  // must still run.
  ASSERT_EQ(create(sequenceConfig({"probe"},
                                  R"("probe": {"nodeType": "LoadModelNode", "action": "emit", "kind": "int",
                                               "value": 4})",
                                  R"("probe": {"output": ["x", "y"]})")),
            0);
  EXPECT_EQ(graph->run(), 0);
  int32_t x = 0, y = 0;
  EXPECT_EQ(graph->getInt("x", &x), 0);
  EXPECT_EQ(graph->getInt("y", &y), 0);
  // The probe's single value arrives under both output names: 4 + 4 = 8.
  EXPECT_EQ(x + y, 8);
}

TEST(SequentialExecutorWiring, TakesNamesUpToTheFirstMalformedElement) {
  std::vector<std::shared_ptr<Node>> nodes;
  for (const char* type : {"StartNode", "FinalNode"}) {
    nodes.push_back(createNode({{"nodeType", type}}));
    // The sequence and the data stream refer to nodes by name, so the names must be set before
    // init.
    nodes.back()->setName(type);
  }
  const Json::Value executor =
      test::jsonFrom(R"({"sequence": ["StartNode", "FinalNode"], "dataStream": {"StartNode": {
      "input": ["a", 1, "b"],
      "output": "notAnArray",
      "multipleOutput": [{"name": ["t1", 2, true], "type": "text"}, {"name": ["n"]}, "bad", {"name": ["z"]}],
      "other": [{"name": [["nested"]], "type": "float"}]}}})");
  ConfigMap config;
  jsonObjectToMap(executor, config);
  SequentialExecutor sequential;
  ASSERT_EQ(sequential.init(nodes, config), 0);
  // Reading stops at the 1, so the well-formed "b" behind it is lost too.
  EXPECT_EQ(sequential.getStrVec("StartNode", "input"), std::vector<std::string>{"a"});
  EXPECT_TRUE(sequential.getStrVec("StartNode", "output").empty());
  // A node without a data stream entry gives an empty list, not an error.
  EXPECT_TRUE(sequential.getStrVec("FinalNode", "input").empty());
  const auto outputs = sequential.getMultipleOutput("StartNode", "multipleOutput");
  // "bad" is no object and ends the list, so "z" is never reached. The size must hold before the
  // elements are indexed.
  ASSERT_EQ(outputs.size(), 2u);
  // Unlike in the plain lists, scalars here are turned into text: 2 becomes "2" and true becomes
  // "true".
  EXPECT_EQ(outputs[0].name, (std::vector<std::string>{"t1", "2", "true"}));
  EXPECT_EQ(outputs[0].type, "text");
  EXPECT_EQ(outputs[1].name, std::vector<std::string>{"n"});
  EXPECT_EQ(outputs[1].type, "");
  // A nested array cannot become text, and the element that holds it is not taken.
  EXPECT_TRUE(sequential.getMultipleOutput("StartNode", "other").empty());
}

}  // namespace
}  // namespace vindral
