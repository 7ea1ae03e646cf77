// The executor's cost per node: a run of a long order of nodes that do nothing, beside a plain loop of the
// same number of virtual calls.
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "BenchFolder.h"
#include "graph/DataStream.h"
#include "graph/Node.h"
#include "vindral.h"

namespace {

constexpr int kNodes = 1000;

void executorPerNode(benchmark::State& state) {
  const BenchFolder folder("vindral-bench-");
  std::string sequence = "\"start\"";
  for (int i = 0; i < kNodes - 2; ++i) sequence += ", \"step\"";
  sequence += ", \"final\"";
  vindral::GraphInterface* graph = folder.createGraph(
      R"({"node": {"start": {"nodeType": "StartNode"}, "step": {"nodeType": "StartNode"},
            "final": {"nodeType": "FinalNode", "release": ["image"]}},
            "executor": {"executorType": "sequentialExecutor", "sequence": [)" +
      sequence + R"(], "dataStream": {"step": {"input": ["image"], "output": ["result", "copy"]}}}})");
  if (!graph) {
    state.SkipWithError("graph creation failed");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(graph->run());
  destroyGraph(&graph);
  state.counters["per_node"] =
      benchmark::Counter(kNodes, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

/// A node that does nothing, called directly: what a run cannot be cheaper than.
class IdleNode final : public vindral::Node {
 public:
  int forwrad(vindral::DataStream&) override { return 0; }
  int getType() const override { return vindral::NodeType_StartNode; }
};

void baselineVirtualCalls(benchmark::State& state) {
  std::vector<std::unique_ptr<vindral::Node>> nodes;
  for (int i = 0; i < kNodes; ++i) nodes.push_back(std::make_unique<IdleNode>());
  vindral::DataStream stream;
  for (auto _ : state) {
    int result = 0;
    for (const auto& node : nodes) result |= node->forwrad(stream);
    benchmark::DoNotOptimize(result);
  }
  state.counters["per_node"] =
      benchmark::Counter(kNodes, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(executorPerNode)->Name("ExecutorPerNode");
BENCHMARK(baselineVirtualCalls)->Name("Baseline_VirtualCallPerNode");
