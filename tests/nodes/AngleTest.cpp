/*
 * Exercises the path from text boxes to one skew angle: a rectangle is brought into one angle
 * convention, boxes become a list of angles, and the list is reduced to the angle nearest its
 * mean. The node tests place a value in a harness stream, run the node by input and output names,
 * then check the result code, the outputs and whether the input was taken. A last test chains both
 * nodes in a real graph, where each one consumes what the one before it wrote.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "graph/image/RectConvention.h"
#include "support/NodeHarness.h"
#include "support/TestSupport.h"

namespace vindral::test {
namespace {

constexpr double kDegreesPerRadian = 180.0 / 3.141592653589793;

/// A box of four points (x, y).
std::vector<std::vector<int32_t>> box(std::initializer_list<std::pair<int, int>> points) {
  std::vector<std::vector<int32_t>> result;
  for (const auto& [x, y] : points) result.push_back({x, y});
  return result;
}

// Hand-made boxes; rows grow downwards, so a box turned clockwise on screen has its right end lower.
const auto kLevel = box({{0, 0}, {100, 0}, {100, 20}, {0, 20}});
// The short side (−9, 100) is at right angles to the long one, since 300 × −9 + 27 × 100 = 0, so a
// fitted rectangle has exactly these sides. The ratio is 3 and the turn is atan2(27, 300), about
// 5.14 degrees.
const auto kClockwise5 = box({{0, 0}, {300, 27}, {291, 127}, {-9, 100}});        // long side (300, 27)
const auto kCounterClockwise5 = box({{0, 0}, {300, -27}, {309, 73}, {9, 100}});  // long side (300, −27)
const auto kClockwise80 = box({{0, 0}, {54, 300}, {-46, 318}, {-100, 18}});      // long side (54, 300)
// Four points on one line: the fitted rectangle has no height, so a ratio of its sides would
// divide by zero.
const auto kFlat = box({{0, 0}, {50, 0}, {100, 0}, {0, 0}});
const auto kSmall = box({{0, 0}, {30, 0}, {30, 20}, {0, 20}});       // ratio 1.5
const auto kNearSquare = box({{0, 0}, {12, 0}, {12, 10}, {0, 10}});  // ratio 1.2
const auto kRatio25 = box({{0, 0}, {50, 0}, {50, 20}, {0, 20}});
const auto kDiagonal2 = box({{0, 0}, {20, 20}, {10, 30}, {-10, 10}});  // ratio 2, turned 45 degrees
const auto kLevel2 = box({{0, 0}, {40, 0}, {40, 20}, {0, 20}});        // ratio 2

// Checks on refused boxes too that the input was taken. The vector is cleared before the read, so
// after a failed run, which writes no output, the caller sees it empty and not with old values.
int anglesOf(const BoxList& boxes, FloatVec& angles, std::string* error = nullptr) {
  NodeHarness node(R"({"nodeType": "GetAnglesFromRectsNode"})");
  EXPECT_TRUE(node);
  node.stream.set("boxes", boxes);
  const int result = node.run({"boxes"}, {"angles"});
  EXPECT_EQ(node.stream.find("boxes"), nullptr);
  angles.clear();
  node.stream.get("angles", angles);
  if (error) *error = node.error();
  return result;
}

// The target range is −90 up to but not including 0. Every step of 90 degrees swaps width and
// height: 5 takes one step to −85, so 300 × 100 becomes 100 × 300, while 450 takes six steps to
// −90 and keeps 1 × 2.
TEST(RectConvention, TurnsAnyAngleIntoTheHalfOpenQuarterSwappingTheSidesPerStep) {
  const struct {
    float angle, width, height;
    float expectedAngle, expectedWidth, expectedHeight;
  } cases[] = {
      {90, 20, 100, -90, 20, 100},  {180, 100, 0, -90, 0, 100},      {-135, 28, 0, -45, 0, 28},
      {0, 100, 20, -90, 20, 100},   {-90, 20, 100, -90, 20, 100},    {5, 300, 100, -85, 100, 300},
      {-5, 300, 100, -5, 300, 100}, {-100, 300, 100, -10, 100, 300}, {450, 1, 2, -90, 1, 2},
  };
  for (const auto& c : cases) {
    const cv::RotatedRect rect = rectInHalfOpenQuarter({{7, 8}, {c.width, c.height}, c.angle});
    EXPECT_EQ(rect.angle, c.expectedAngle) << c.angle;
    EXPECT_EQ(rect.size, cv::Size2f(c.expectedWidth, c.expectedHeight)) << c.angle;
    EXPECT_EQ(rect.center, cv::Point2f(7, 8));
  }
}

// Boxes with a ratio of 3 or more each give an angle, in input order, and 2.5 is already too
// little. If no box is long enough, one angle still comes out, from the box with the largest
// ratio: of 1.2, 2.5 and 1.5 the second is used.
TEST(GetAnglesFromRectsNode, GivesZeroForLevelBoxesAndTheTurnOnScreenForTurnedOnes) {
  const double five = std::atan2(27.0, 300.0) * kDegreesPerRadian;
  const double ten = std::atan2(54.0, 300.0) * kDegreesPerRadian;  // 80 degrees clockwise is 10 short of 90
  const struct {
    const char* name;
    BoxList boxes;
    std::vector<double> expected;
  } cases[] = {
      {"level", {kLevel}, {0}},
      {"clockwise 5", {kClockwise5}, {five}},
      {"counter-clockwise 5", {kCounterClockwise5}, {-five}},
      {"clockwise 80", {kClockwise80}, {-ten}},
      {"flat", {kFlat}, {0}},
      {"elongated and small", {kClockwise5, kSmall, kLevel}, {five, 0}},
      {"ratio 2.5 is not elongated", {kRatio25, kCounterClockwise5}, {-five}},
      {"none elongated: the first most elongated", {kNearSquare, kRatio25, kSmall}, {0}},
      {"empty", {}, {}},
  };
  for (const auto& c : cases) {
    FloatVec angles;
    ASSERT_EQ(anglesOf(c.boxes, angles), 0) << c.name;
    // The sizes must agree before the loop below indexes both lists.
    ASSERT_EQ(angles.size(), c.expected.size()) << c.name;
    for (size_t i = 0; i < angles.size(); ++i) EXPECT_NEAR(angles[i], c.expected[i], 1e-3) << c.name;
  }

  // Of equal ratios the first box counts, even where a later box has another angle.
  FloatVec diagonal;
  // At exactly 45 degrees either sign describes the box, so only the size of the angle is checked
  // here. The value then serves as the expected one below.
  ASSERT_EQ(anglesOf({kDiagonal2}, diagonal), 0);
  ASSERT_EQ(diagonal.size(), 1u);
  EXPECT_NEAR(std::fabs(diagonal[0]), 45.0, 1e-3);
  FloatVec angles;
  // Both later boxes have ratio 2 and beat the 1.2 of the first, so their order alone decides
  // between the diagonal angle and 0.
  ASSERT_EQ(anglesOf({kNearSquare, kDiagonal2, kLevel2}, angles), 0);
  EXPECT_EQ(angles, diagonal);
  ASSERT_EQ(anglesOf({kNearSquare, kLevel2, kDiagonal2}, angles), 0);
  EXPECT_EQ(angles, (FloatVec{0}));
}

// One bad box fails the whole call: the level box before the empty one gives no angle either.
TEST(GetAnglesFromRectsNode, RefusesBoxesItCannotFit) {
  const struct {
    BoxList boxes;
    const char* message;
  } cases[] = {
      {{kLevel, {}}, "GetAnglesFromRectsNode node a box has no points!"},
      {{{{1, 2}, {3}}}, "GetAnglesFromRectsNode node a point holds fewer than two values!"},
  };
  for (const auto& c : cases) {
    FloatVec angles;
    std::string error;
    EXPECT_EQ(anglesOf(c.boxes, angles, &error), 8);
    EXPECT_EQ(error, c.message);
    EXPECT_TRUE(angles.empty());
  }
  NodeHarness node(R"({"nodeType": "GetAnglesFromRectsNode"})");
  EXPECT_EQ(node.run({}, {"angles"}), 8);
  EXPECT_EQ(node.error(), "GetAnglesFromRectsNode node inputNames size < 1!");
  // A value of another kind under the right name fails like an absent one, but it is not removed,
  // hence the stream size of 1.
  NodeHarness missing(R"({"nodeType": "GetAnglesFromRectsNode"})");
  missing.stream.set("boxes", FloatVec{});
  EXPECT_EQ(missing.run({"boxes"}, {"angles"}), 8);
  EXPECT_EQ(missing.error(), "GetAnglesFromRectsNode node pop input data failed!");
  EXPECT_EQ(missing.stream.size(), 1u);
}

// For 10, 12, 50 the mean is 24 and the distances are 14, 12 and 26, so 12 wins. For 0 and 10 both
// lie 5 away and the earlier one is kept. An empty list is no error and gives 0.
TEST(FindMostRepresentativeAngleNode, GivesTheFirstAngleNearestTheMean) {
  const struct {
    FloatVec angles;
    float expected;
  } cases[] = {
      {{10, 12, 50}, 12}, {{5}, 5}, {{7, 7, 7}, 7}, {{}, 0}, {{0, 10}, 0}, {{-3, 4, 30, 1}, 4},
  };
  for (const auto& c : cases) {
    NodeHarness node(R"({"nodeType": "FindMostRepresentativeAngleNode"})");
    ASSERT_TRUE(node);
    node.stream.set("angles", c.angles);
    ASSERT_EQ(node.run({"angles"}, {"angle", "copy"}), 0);
    // Starts at a value that no case expects, so an output that was never written cannot pass as
    // 0.
    float angle = -1;
    ASSERT_TRUE(node.stream.takeFloat("angle", angle));
    EXPECT_EQ(angle, c.expected);
    EXPECT_EQ(node.stream.getType("copy"), VarType_Float);
    EXPECT_EQ(node.stream.find("angles"), nullptr);
  }
  NodeHarness node(R"({"nodeType": "FindMostRepresentativeAngleNode"})");
  EXPECT_EQ(node.run({}, {"angle"}), 8);
  EXPECT_EQ(node.error(), "FindMostRepresentativeAngle node inputNames size < 1!");
  NodeHarness missing(R"({"nodeType": "FindMostRepresentativeAngleNode"})");
  EXPECT_EQ(missing.run({"angles"}, {"angle"}), 8);
  EXPECT_EQ(missing.error(), "FindMostRepresentativeAngle node pop input data failed!");
}

TEST(AngleNodes, ChainFromBoxesToOneAngleInAGraph) {
  // Both guards are named objects, so they last until the test ends and cover the creation and the
  // run of the graph.
  const ProbeNodeRegistration probe;
  const TempDir dir;
  const std::string config =
      sequenceConfig({"boxes", "angles", "angle"},
                     R"("boxes": {"nodeType": "LoadModelNode", "action": "emit", "kind": "boxes",
                   "value": [[[0, 0], [300, 27], [291, 127], [-9, 100]], [[0, 0], [300, 27], [291, 127], [-9, 100]],
                             [[0, 0], [100, 0], [100, 20], [0, 20]]]},
         "angles": {"nodeType": "GetAnglesFromRectsNode"},
         "angle": {"nodeType": "FindMostRepresentativeAngleNode"})",
                     R"("boxes": {"output": ["boxes"]}, "angles": {"input": ["boxes"], "output": ["angles"]},
         "angle": {"input": ["angles"], "output": ["skew"]})");
  GraphInterface* graph = nullptr;
  ASSERT_EQ(createGraphFrom(dir, config, &graph), 0);
  ASSERT_EQ(graph->run(), 0);
  float skew = 0;
  ASSERT_EQ(graph->getFloat("skew", &skew), 0);
  // The angles are about 5.14, 5.14 and 0 with a mean of 3.43, so 5.14 is nearer than 0.
  EXPECT_NEAR(skew, std::atan2(27.0, 300.0) * kDegreesPerRadian, 1e-3);
  int32_t size = 0;
  EXPECT_EQ(graph->getOutputSize("boxes", &size), 8) << "taken";
  EXPECT_EQ(graph->getOutputSize("angles", &size), 8) << "taken";
  destroyGraph(&graph);
}

}  // namespace
}  // namespace vindral::test
