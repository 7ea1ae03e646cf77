#include <cmath>
#include <cstdio>

#include <gtest/gtest.h>

#include "support/NodeHarness.h"
#include "support/TestSupport.h"

namespace vindral::test {
namespace {

/// A graph that publishes the resize scale 2 through a probe, emits `columns` and runs NMSNode with
/// `members` over them.
std::string nmsConfig(const std::string& columns, const std::string& members, bool publishScale = true) {
  const std::string nodes =
      R"("scale": {"nodeType": "LoadModelNode", "action": "count", "runParamOut": "resizeScale"},
         "candidates": {"nodeType": "LoadModelNode", "action": "emit", "kind": "table", "value": )" +
      columns + R"(},
         "nms": {"nodeType": "NMSNode", )" +
      members + "}";
  const std::string wiring =
      R"("scale": {"output": ["counter"]}, "candidates": {"output": ["columns"]},
         "nms": {"input": ["columns"], "output": ["kept", "copy"]})";
  return publishScale ? sequenceConfig({"scale", "candidates", "nms"}, nodes, wiring)
                      : sequenceConfig({"candidates", "nms"}, nodes, wiring);
}

const char* const kMembers =
    R"("scoreIndex": 4, "borderIndexs": [0, 1, 2, 3], "runtimeResizescale": "resizeScale", "threshold": )";

/// Runs the graph of `config`; the rows under "kept" (empty when the run fails) and the run's result.
int runNms(const std::string& config, FloatTwoDimVec& rows, std::string* error = nullptr) {
  const ProbeNodeRegistration probe;
  const TempDir dir;
  GraphInterface* graph = nullptr;
  EXPECT_EQ(createGraphFrom(dir, config, &graph), 0) << config;
  if (!graph) return -1;
  const int result = graph->run();
  rows.clear();
  int32_t bytes = 0;
  if (result == 0 && graph->getOutputByteSize("kept", &bytes) == 0) {
    std::vector<float> flat(static_cast<size_t>(bytes) / sizeof(float) + 1);
    EXPECT_EQ(graph->getOutputFloats("kept", flat.data()), 0);
    size_t at = 1;
    for (int r = 0; r < static_cast<int>(flat[0]); ++r) {
      const size_t size = static_cast<size_t>(flat[at++]);
      rows.emplace_back(flat.begin() + static_cast<std::ptrdiff_t>(at),
                        flat.begin() + static_cast<std::ptrdiff_t>(at + size));
      at += size;
    }
  }
  if (error) *error = errorText(*graph);
  destroyGraph(&graph);
  return result;
}

TEST(NMSNode, KeepsTheBestOfOverlappingBoxesAndDividesAllButTheScoreByTheRunsScale) {
  // Columns x1, y1, x2, y2, score; the second box lies on the first (overlap 100 / 100).
  const std::string columns = "[[0, 1, 20], [0, 1, 20], [10, 11, 30], [10, 11, 30], [0.7, 0.8, 0.9]]";
  FloatTwoDimVec rows;
  ASSERT_EQ(runNms(nmsConfig("[[20, 0, 1], [20, 0, 1], [30, 10, 11], [30, 10, 11], [0.7, 0.9, 0.8]]",
                             std::string(kMembers) + "0.5"),
                   rows),
            0);
  EXPECT_EQ(rows, (FloatTwoDimVec{{0, 0, 5, 5, 0.9f}, {10, 10, 15, 15, 0.7f}}));

  // The kept order is by falling score, whatever the input order.
  ASSERT_EQ(runNms(nmsConfig(columns, std::string(kMembers) + "0.5"), rows), 0);
  EXPECT_EQ(rows, (FloatTwoDimVec{{10, 10, 15, 15, 0.9f}, {0.5f, 0.5f, 5.5f, 5.5f, 0.8f}}));
}

TEST(NMSNode, RemovesACandidateOnlyWhenItsOverlapExceedsTheThreshold) {
  // The score is column 4; a fifth column carries an id, divided by the scale like every other column.
  const struct {
    const char* columns;  // candidates: the kept box (score 0.9) and the tested one (0.8)
    const char* threshold;
    size_t survivors;
  } cases[] = {
      // Intersection 6 × 11 = 66, union 100 + 100 − 66 = 134: overlap 0.4925.
      {"[[0, 5], [0, 0], [10, 15], [10, 10], [0.9, 0.8]]", "0.5", 2},
      {"[[0, 5], [0, 0], [10, 15], [10, 10], [0.9, 0.8]]", "0.45", 1},
      // Boxes that touch meet in a line one pixel wide: 11 / 189.
      {"[[0, 10], [0, 0], [10, 20], [10, 10], [0.9, 0.8]]", "0.05", 1},
      {"[[0, 10], [0, 0], [10, 20], [10, 10], [0.9, 0.8]]", "0.06", 2},
      // Boxes that do not meet are never removed, even by a threshold of 0.
      {"[[0, 12], [0, 0], [10, 20], [10, 10], [0.9, 0.8]]", "0", 2},
      // Identical boxes narrower than two units: intersection 1, areas 0, overlap −1.
      {"[[5, 5], [5, 5], [5, 5], [5, 5], [0.9, 0.8]]", "0", 2},
      // Intersection 2 × 2 = 4 against areas 1 and 3: a union of 0 removes the candidate.
      {"[[0, 0], [0, 0], [1, 1], [1, 3], [0.9, 0.8]]", "1e30", 1},
  };
  for (const auto& c : cases) {
    FloatTwoDimVec rows;
    ASSERT_EQ(runNms(nmsConfig(c.columns, std::string(kMembers) + c.threshold), rows), 0) << c.columns;
    EXPECT_EQ(rows.size(), c.survivors) << c.columns << " threshold " << c.threshold;
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0][4], 0.9f);
  }

  // An overlap equal to the threshold keeps the candidate.
  char equal[32];
  std::snprintf(equal, sizeof equal, "%.9g", static_cast<double>(66.0f / 134.0f));
  FloatTwoDimVec rows;
  ASSERT_EQ(runNms(nmsConfig(cases[0].columns, std::string(kMembers) + equal), rows), 0);
  EXPECT_EQ(rows.size(), 2u);
}

TEST(NMSNode, SortsEqualScoresInInputOrderAndScoresThatAreNotNumbersLast) {
  // Six boxes far apart; column 5 numbers them. JSON carries no NaN, so the node is driven directly.
  NodeHarness nms(std::string(R"({"nodeType": "NMSNode", )") + kMembers + "0.5}");
  ASSERT_TRUE(nms);
  nms.runParams.set("resizeScale", 1.0f);
  nms.stream.set("columns", FloatTwoDimVec{{0, 100, 200, 300, 400, 500},
                                           {0, 0, 0, 0, 0, 0},
                                           {10, 110, 210, 310, 410, 510},
                                           {10, 10, 10, 10, 10, 10},
                                           {0.5f, 0.7f, NAN, 0.9f, 0.5f, NAN},
                                           {0, 1, 2, 3, 4, 5}});
  ASSERT_EQ(nms.run({"columns"}, {"kept"}), 0);
  EXPECT_EQ(nms.runParams.size(), 1u) << "the scale stays for later readers";
  FloatTwoDimVec rows;
  ASSERT_TRUE(nms.stream.get("kept", rows));
  std::vector<float> ids;
  for (const auto& row : rows) ids.push_back(row[5]);
  EXPECT_EQ(ids, (std::vector<float>{3, 1, 0, 4, 2, 5}));
}

TEST(NMSNode, PassesAnEmptyTableAndRefusesAnEmptyScoreColumnSilently) {
  FloatTwoDimVec rows;
  std::string error;
  ASSERT_EQ(runNms(nmsConfig("[]", std::string(kMembers) + "0.5"), rows, &error), 0);
  EXPECT_TRUE(rows.empty());
  EXPECT_EQ(runNms(nmsConfig("[[], [], [], [], []]", std::string(kMembers) + "0.5"), rows, &error), 8);
  EXPECT_EQ(error, "");
}

TEST(NMSNode, StopsTheRunWithoutAMessageWhenNoScaleIsPublished) {
  FloatTwoDimVec rows;
  std::string error;
  const std::string columns = "[[0], [0], [1], [1], [0.5]]";
  EXPECT_EQ(runNms(nmsConfig(columns, std::string(kMembers) + "0.5", false), rows, &error), 8);
  EXPECT_EQ(error, "");
  EXPECT_EQ(runNms(nmsConfig(columns, R"("scoreIndex": 4, "borderIndexs": [0, 1, 2, 3], "threshold": 0.5)"),
                   rows, &error),
            8);
  EXPECT_EQ(error, "");
}

TEST(NMSNode, RefusesIndicesOutsideTheTableAndShortColumns) {
  const struct {
    const char* columns;
    const char* members;
    const char* message;
  } cases[] = {
      {"[[0], [0], [1], [1], [0.5]]", R"("scoreIndex": 5, "borderIndexs": [0, 1, 2, 3])",
       "NMS node scoreIndex 5 is not a column of the input!"},
      {"[[0], [0], [1], [1], [0.5]]", R"("scoreIndex": 4, "borderIndexs": [0, 1, 2])",
       "NMS node borderIndexs holds fewer than four indices!"},
      {"[[0], [0], [1], [1], [0.5]]", R"("scoreIndex": 4, "borderIndexs": [0, 1, -2, 3])",
       "NMS node borderIndexs -2 is not a column of the input!"},
      {"[[0], [0], [1], [], [0.5]]", R"("scoreIndex": 4, "borderIndexs": [0, 1, 2, 3])",
       "NMS node a column is shorter than the score column!"},
  };
  for (const auto& c : cases) {
    FloatTwoDimVec rows;
    std::string error;
    EXPECT_EQ(runNms(nmsConfig(c.columns, std::string(c.members) +
                                              R"(, "runtimeResizescale": "resizeScale", "threshold": 0.5)"),
                     rows, &error),
              8);
    EXPECT_EQ(error, c.message);
  }
}

TEST(NMSNode, InitReadsItsKeysInOrder) {
  const auto config = [](const char* members) {
    return std::string(R"({"nodeType": "NMSNode", )") + members + "}";
  };
  expectInitRefusals({
      {config(R"("threshold": 0.5, "scoreIndex": 4)"), "NMS node init param failed!!"},
      {config(R"("threshold": "0.5", "scoreIndex": "4", "borderIndexs": [])"),
       "NMS node get threshold failed!"},
      {config(R"("threshold": 0.5, "scoreIndex": "4", "borderIndexs": 1)"),
       "NMS node get scoreIndex failed!"},
      {config(R"("threshold": 0.5, "scoreIndex": 4, "borderIndexs": 1, "runtimeResizescale": 1)"),
       "NMS node get borderIndexs failed!"},
      {config(R"("threshold": 0.5, "scoreIndex": 4, "borderIndexs": [], "runtimeResizescale": 1)"),
       "NMS node get resize runtimescale failed!"},
  });
}

}  // namespace
}  // namespace vindral::test
