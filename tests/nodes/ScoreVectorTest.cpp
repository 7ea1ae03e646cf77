/*
 * Runs score nodes one at a time and compares their output vectors, result codes, error texts and
 * log entries with fixed expectations. A helper builds a node from a JSON string, puts a vector
 * into the stream under one name, runs the node and reads the result back under another. The
 * vector nodes go through that helper, while the table filter is driven directly because it needs
 * extra keys and a list of lists. Result 0 means an output is present, and 8 is the code expected
 * for a refused run. Inputs of the right kind are expected to leave the stream even when the node
 * then refuses them.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "support/NodeHarness.h"
#include "support/TestSupport.h"

namespace vindral::test {
namespace {

/// The node's output for `input`, or its result code when that is not 0.
int runOn(const char* type, const FloatVec& input, FloatVec& output, std::string* error = nullptr) {
  // The type name is spliced into the JSON unescaped, so it has to be a plain identifier.
  NodeHarness node(std::string(R"({"nodeType": ")") + type + "\"}");
  EXPECT_TRUE(node);
  node.stream.set("scores", input);
  const int result = node.run({"scores"}, {"out"});
  // Checked before the result is looked at, so it also holds for refused runs such as a zero
  // denominator.
  EXPECT_EQ(node.stream.find("scores"), nullptr) << "the input is taken";
  if (error) *error = node.error();
  // On a refusal `output` is left as the caller passed it, so callers must look at the result code
  // before using the vector.
  if (result == 0) {
    EXPECT_TRUE(node.stream.get("out", output));
  }
  return result;
}

// A failed ASSERT returns from this helper alone and the calling test goes on. The size check has
// to come first because the loop indexes `actual` by the length of `expected`.
void expectNear(const FloatVec& actual, const FloatVec& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(actual[i], expected[i], 2e-7) << i;
}

TEST(ScoreVectorNodes, SquashAndNormaliseAsTheTextbookFormulasGive) {
  FloatVec out;
  // 1 / (1 + e^-2) is about 0.8808 and 1 / (1 + e^2) about 0.1192, so the results for 2 and -2 add
  // up to 1.
  ASSERT_EQ(runOn("SigmoidNode", {0, 2, -2}, out), 0);
  expectNear(out, {0.5f, 0.8807971f, 0.1192029f});
  ASSERT_EQ(runOn("SigmoidNode", {}, out), 0);
  EXPECT_TRUE(out.empty());

  // Both types must agree on small scores: e^1, e^2 and e^3 are about 2.718, 7.389 and 20.086 with
  // a sum of 30.193, and 2.718 / 30.193 gives 0.0900. Shifting all scores by the same amount
  // leaves these ratios unchanged.
  for (const char* type : {"SoftMaxNode", "EigenvalueNode"}) {
    ASSERT_EQ(runOn(type, {1, 2, 3}, out), 0) << type;
    expectNear(out, {0.09003057f, 0.24472848f, 0.66524094f});
  }
  // Taking the largest score off first turns {1000, 0} into {0, -1000}. The exponentials are then
  // 1 and 0, so exact equality can be asked for.
  ASSERT_EQ(runOn("SoftMaxNode", {1000, 0}, out), 0);
  EXPECT_EQ(out, (FloatVec{1, 0}));
  // Here the shift guards the low end: {-200, -400} becomes {0, -200}, whose second exponential
  // vanishes in a float. Unshifted, both would vanish and leave a sum of 0.
  ASSERT_EQ(runOn("SoftMaxNode", {-200, -400}, out), 0);
  EXPECT_EQ(out, (FloatVec{1, 0}));
  ASSERT_EQ(runOn("SoftMaxNode", {}, out), 0);
  EXPECT_TRUE(out.empty());

  // Without the shift an infinite exponential makes its own entry not a number and the others 0.
  ASSERT_EQ(runOn("EigenvalueNode", {1000, 0}, out), 0);
  // Infinity divided by the infinite sum is not a number, and 1 divided by it is 0. The run still
  // reports success, so callers get no error for such scores.
  ASSERT_EQ(out.size(), 2u);
  EXPECT_TRUE(std::isnan(out[0]));
  EXPECT_EQ(out[1], 0.0f);
}

TEST(ScoreVectorNodes, EigenvalueRefusesADenominatorOfZero) {
  // e^-200 is about 1.4e-87, far below the smallest float, so both terms become 0 and so does
  // their sum. The empty vector reaches the same sum with no terms at all.
  for (const FloatVec& input : {FloatVec{-200, -400}, FloatVec{}}) {
    FloatVec out;
    std::string error;
    EXPECT_EQ(runOn("EigenvalueNode", input, out, &error), 8);
    EXPECT_EQ(error, "Eigenvalue node denominator equal to 0!");
  }
}

TEST(ScoreVectorNodes, ReportMissingInputsWithTheirOwnTextsAndSoftMaxWithTheSigmoidTexts) {
  const struct {
    const char* type;
    const char* noName;
    const char* noInput;
  } cases[] = {
      {"SigmoidNode", "Sigmoid node inputNames size < 1!", "Sigmoid node pop input data failed!"},
      {"EigenvalueNode", "Eigenvalue node inputNames size < 1!", "Eigenvalue node pop input data failed!"},
      {"SoftMaxNode", "Sigmoid node inputNames size < 1!", "Sigmoid node pop input data failed!"},
      {"TwoDimFloatDataFilterNode", "TwoDimFloatDataFilterNode node inputNames size < 1!",
       "TwoDimFloatDataFilterNode node pop input data failed!"},
  };
  for (const auto& c : cases) {
    const CapturedLog log;
    // The three extra keys are needed by the filter node alone. The other types are given them
    // too, and must still initialise.
    NodeHarness unnamed(std::string(R"({"nodeType": ")") + c.type +
                        R"(", "scoreIndex": 0, "threshold": 0, "filterMode": 0})");
    ASSERT_TRUE(unnamed) << c.type;
    EXPECT_EQ(unnamed.run({}, {"out"}), 8);
    EXPECT_EQ(unnamed.error(), c.noName);
    NodeHarness wrongKind(std::string(R"({"nodeType": ")") + c.type +
                          R"(", "scoreIndex": 0, "threshold": 0, "filterMode": 0})");
    // An integer vector under the right name counts as a missing input, because these nodes ask
    // for float data.
    wrongKind.stream.set("scores", IntVec{1});
    EXPECT_EQ(wrongKind.run({"scores"}, {"out"}), 8);
    EXPECT_EQ(wrongKind.error(), c.noInput);
    EXPECT_EQ(wrongKind.stream.size(), 1u) << "a value of another kind stays";
    // One entry for each of the two refused runs, which also shows that building the nodes logged
    // nothing. The spelling of the method name is part of the expected text.
    ASSERT_EQ(log.entries().size(), 2u);
    EXPECT_EQ(log.entries()[1].function, std::string("vindral::") + c.type + "::forwrad");
  }
}

TEST(TwoDimFloatDataFilterNode, KeepsTheItemsWhoseScorePassesEachComparison) {
  // The second list holds the scores. The third is one longer than it, which is allowed: its
  // surplus 5 has no score and never reaches an output.
  const FloatTwoDimVec table{{10, 20, 30, 40}, {0.2f, 0.9f, 0.5f, NAN}, {1, 2, 3, 4, 5}};
  const struct {
    int mode;
    FloatTwoDimVec expected;
  } cases[] = {
      {0, {{20}, {0.9f}, {2}}},
      {1, {{10}, {0.2f}, {1}}},
      {2, {{30}, {0.5f}, {3}}},
      {4, {{20, 30}, {0.9f, 0.5f}, {2, 3}}},
      {5, {{10, 30}, {0.2f, 0.5f}, {1, 3}}},
      {6, {}},
  };
  // With threshold 0.5 the modes compare as greater (0), less (1), equal (2), greater or equal (4)
  // and less or equal (5). Mode 4 keeps positions 1 and 2, so {10, 20, 30, 40} becomes {20, 30}.
  // Mode 6 keeps nothing and still succeeds. The NAN score fails all of these comparisons.
  for (const auto& c : cases) {
    NodeHarness node(R"({"nodeType": "TwoDimFloatDataFilterNode", "scoreIndex": 1, "threshold": 0.5,
                           "filterMode": )" +
                     std::to_string(c.mode) + "}");
    ASSERT_TRUE(node);
    node.stream.set("table", table);
    ASSERT_EQ(node.run({"table"}, {"out"}), 0) << c.mode;
    FloatTwoDimVec out;
    ASSERT_TRUE(node.stream.get("out", out));
    EXPECT_EQ(out, c.expected) << c.mode;
    EXPECT_EQ(node.stream.size(), 1u);
  }

  // Not equal: the score that is not a number passes too.
  NodeHarness notEqual(R"({"nodeType": "TwoDimFloatDataFilterNode", "scoreIndex": 1, "threshold": 0.5,
                             "filterMode": 3})");
  notEqual.stream.set("table", table);
  ASSERT_EQ(notEqual.run({"table"}, {"out"}), 0);
  FloatTwoDimVec out;
  ASSERT_TRUE(notEqual.stream.get("out", out));
  ASSERT_EQ(out.size(), 3u);
  // Position 2 is dropped because its score equals 0.5. The score list itself cannot be compared
  // as a whole, since a NAN is unequal even to itself.
  EXPECT_EQ(out[0], (std::vector<float>{10, 20, 40}));
  EXPECT_TRUE(std::isnan(out[1][2]));

  // Nothing passes: no lists at all.
  NodeHarness none(R"({"nodeType": "TwoDimFloatDataFilterNode", "scoreIndex": 1, "threshold": 5,
                         "filterMode": 0})");
  none.stream.set("table", table);
  ASSERT_EQ(none.run({"table"}, {"out"}), 0);
  ASSERT_TRUE(none.stream.get("out", out));
  EXPECT_TRUE(out.empty());
}

TEST(TwoDimFloatDataFilterNode, RefusesBadKeysAScoreListOutsideTheTableAndShortLists) {
  // Several cases hold more than one bad key, which pins the order of the checks: score index,
  // then threshold, then filter mode.
  expectInitRefusals({
      {R"({"nodeType": "TwoDimFloatDataFilterNode", "scoreIndex": 1, "threshold": 0.5})",
       "TwoDimFloatDataFilterNode node init param failed!"},
      {R"({"nodeType": "TwoDimFloatDataFilterNode", "scoreIndex": "1", "threshold": "0.5", "filterMode": 0})",
       "TwoDimFloatDataFilterNode node get score index failed!"},
      {R"({"nodeType": "TwoDimFloatDataFilterNode", "scoreIndex": 1, "threshold": "0.5", "filterMode": 0.5})",
       "TwoDimFloatDataFilterNode node get threshold failed!"},
      {R"({"nodeType": "TwoDimFloatDataFilterNode", "scoreIndex": 1, "threshold": 0.5, "filterMode": 0.5})",
       "TwoDimFloatDataFilterNode node get filter mode failed!"},
  });

  const struct {
    int scoreIndex;
    FloatTwoDimVec table;
    const char* message;
  } cases[] = {
      {2, {{1}, {2}}, "TwoDimFloatDataFilterNode node score index 2 is not a list of the input!"},
      {-1, {{1}, {2}}, "TwoDimFloatDataFilterNode node score index -1 is not a list of the input!"},
      {0, {}, "TwoDimFloatDataFilterNode node score index 0 is not a list of the input!"},
      {1, {{1}, {0.9f, 0.8f}}, "TwoDimFloatDataFilterNode node a list is shorter than the score list!"},
  };
  // An index equal to the number of lists is already outside, as with 2 for a table of two. In the
  // last case two scores face a first list of one item, so position 1 would have nothing to read
  // there.
  for (const auto& c : cases) {
    NodeHarness node(R"({"nodeType": "TwoDimFloatDataFilterNode", "threshold": 0.5, "filterMode": 0,
                           "scoreIndex": )" +
                     std::to_string(c.scoreIndex) + "}");
    node.stream.set("table", c.table);
    EXPECT_EQ(node.run({"table"}, {"out"}), 8);
    EXPECT_EQ(node.error(), c.message);
    EXPECT_EQ(node.stream.size(), 0u);
  }
}

}  // namespace
}  // namespace vindral::test
