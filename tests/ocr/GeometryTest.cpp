#include <cmath>
#include <string>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "ocr/geometry/BoxExtraction.h"
#include "ocr/geometry/ControlPoints.h"
#include "ocr/geometry/TextBoxGeometry.h"

namespace vindral::ocr {
namespace {

std::vector<cv::Point> toPoints(const IntQuad& quad) {
  return {quad.begin(), quad.end()};
}

TEST(TextBoxGeometry, CornersComeTopLeftFirstAndClockwise) {
  const Quad box = miniBoxFromPoints({{8, 11}, {8, 9}, {12, 9}, {12, 11}});
  EXPECT_EQ(box[0], cv::Point2f(8, 9));
  EXPECT_EQ(box[1], cv::Point2f(12, 9));
  EXPECT_EQ(box[2], cv::Point2f(12, 11));
  EXPECT_EQ(box[3], cv::Point2f(8, 11));

  EXPECT_EQ(toPoints(sortQuadClockwise({cv::Point(12, 11), {8, 9}, {12, 9}, {8, 11}})),
            (std::vector<cv::Point>{{8, 9}, {12, 9}, {12, 11}, {8, 11}}));
  // On equal y the first point of the left pair stays on top.
  EXPECT_EQ(toPoints(sortQuadClockwise({cv::Point(1, 3), {2, 3}, {5, 0}, {5, 6}})),
            (std::vector<cv::Point>{{1, 3}, {5, 0}, {5, 6}, {2, 3}}));

  EXPECT_EQ(miniBoxFromRect(cv::RotatedRect({5, 5}, cv::Size2f(10, 3), 0)).second, 10.0f);
  EXPECT_EQ(miniBoxFromRect(cv::RotatedRect({5, 5}, cv::Size2f(2, 7), 0)).second, 7.0f);
}

TEST(TextBoxGeometry, ScoresAverageTheMapInsideOverItsVisiblePart) {
  // Column index as the value: the mean over columns 1 to 3 is 2.
  cv::Mat columns(10, 10, CV_32FC1);
  for (int y = 0; y < columns.rows; ++y)
    for (int x = 0; x < columns.cols; ++x) columns.at<float>(y, x) = static_cast<float>(x);
  EXPECT_FLOAT_EQ(polygonScore({{1, 1}, {3, 1}, {3, 3}, {1, 3}}, columns), 2.0f);
  EXPECT_FLOAT_EQ(boxScore({cv::Point2f(1, 1), {3, 1}, {3, 3}, {1, 3}}, columns), 2.0f);
  // Half outside on the left: only columns 0 to 2 count.
  EXPECT_FLOAT_EQ(boxScore({cv::Point2f(-5, 0), {2, 0}, {2, 4}, {-5, 4}}, columns), 1.0f);

  const cv::Mat ones(8, 8, CV_32FC1, cv::Scalar(1));
  EXPECT_FLOAT_EQ(boxScore({cv::Point2f(2.5f, 2.5f), {2.6f, 2.5f}, {2.6f, 2.6f}, {2.5f, 2.6f}}, ones), 1.0f);
  // Entirely to the right: the region shrinks to the last column and nothing of the box falls in it.
  EXPECT_FLOAT_EQ(boxScore({cv::Point2f(20, 0), {30, 0}, {30, 5}, {20, 5}}, ones), 0.0f);
  // Corners far outside any int are clamped, not converted blindly.
  EXPECT_FLOAT_EQ(
      boxScore({cv::Point2f(-1e30f, -1e30f), {1e30f, -1e30f}, {1e30f, 1e30f}, {-1e30f, 1e30f}}, ones), 1.0f);
}

TEST(TextBoxGeometry, ExpansionMovesEveryEdgeOutByAreaTimesRatioOverPerimeter) {
  const Quad square{cv::Point2f(0, 0), {10, 0}, {10, 10}, {0, 10}};
  for (const float ratio : {1.0f, 2.0f}) {
    const float distance = 100.0f * ratio / 40.0f;  // 2.5 and 5
    const cv::RotatedRect rect = unclipBox(square, ratio);
    EXPECT_NEAR(rect.center.x, 5, 0.5);
    EXPECT_NEAR(rect.center.y, 5, 0.5);
    for (const float side : {rect.size.width, rect.size.height}) {
      EXPECT_GE(side, 10 + 2 * distance);
      EXPECT_LE(side, 10 + 2 * distance + 1);
    }
  }
  // The polygon form keeps round corners: every point lies about 2.5 from the square.
  const std::vector<cv::Point> expanded = unclipPolygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, 1.0f);
  ASSERT_GT(expanded.size(), 4u);
  for (const cv::Point& p : expanded) {
    const double outX = std::max({0 - p.x, p.x - 10, 0}), outY = std::max({0 - p.y, p.y - 10, 0});
    EXPECT_NEAR(std::hypot(outX, outY), 2.5, 0.75) << p;
  }
  // A box without area or perimeter gives the 1 × 1 rectangle and an empty polygon.
  const cv::RotatedRect none = unclipBox({cv::Point2f(3, 3), {3, 3}, {3, 3}, {3, 3}}, 1.0f);
  EXPECT_EQ(none.size, cv::Size2f(1, 1));
  EXPECT_EQ(none.center, cv::Point2f(0, 0));
  EXPECT_TRUE(unclipPolygon({{3, 3}, {3, 3}, {3, 3}}, 1.0f).empty());
}

TEST(ControlPoints, ARectangleGivesItsEdgesAtEveryInterval) {
  const std::vector<cv::Point> points =
      computeControlPoints({{10, 20}, {110, 20}, {110, 40}, {10, 40}}, cv::Rect(10, 20, 101, 21), 11);
  ASSERT_EQ(points.size(), 22u);
  for (size_t k = 1; k <= 9; ++k) {
    const int x = 10 + 10 * static_cast<int>(k);
    EXPECT_EQ(points[k], cv::Point(x, 20)) << k;
    // The column is filled down to the mask's last row, so the lower point lies one row below the polygon.
    EXPECT_EQ(points[11 + k], cv::Point(x, 41)) << k;
  }
  // The ends come from the rectangles of the outer bands, here degenerate ones on the polygon's sides.
  for (const size_t i : {0u, 11u}) EXPECT_EQ(points[i].x, 10) << i;
  for (const size_t i : {10u, 21u}) EXPECT_EQ(points[i].x, 110) << i;
}

TEST(ControlPoints, FailuresNameWhatIsMissing) {
  const std::vector<cv::Point> rectangle{{0, 0}, {100, 0}, {100, 20}, {0, 20}};
  const cv::Rect region(0, 0, 101, 21);
  struct Case {
    std::vector<cv::Point> polygon;
    cv::Rect region;
    int count;
    const char* message;
  };
  // A V-shaped band whose middle column falls below the region's last row leaves that column empty.
  const std::vector<cv::Point> dipping{{0, 0},   {40, 0}, {50, 30}, {60, 0}, {100, 0},
                                       {100, 5}, {60, 5}, {50, 35}, {40, 5}, {0, 5}};
  const Case cases[] = {
      {rectangle, region, 4, "invalid boxes"},  // band 0: no left points
      {rectangle, region, 1, "invalid boxes"},  // no interval at all
      {{}, region, 11, "invalid boxes"},
      {{{30, 0}, {100, 0}, {100, 20}, {30, 20}}, region, 11, "invalid boxes"},  // nothing in the left band
      {dipping, region, 11, "output points num not the same as controlPoints"},
  };
  for (const Case& c : cases) {
    try {
      computeControlPoints(c.polygon, c.region, c.count);
      ADD_FAILURE() << "no failure for " << c.message;
    } catch (const OcrError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

/// A map of zeros with `value` in the given rectangles.
cv::Mat mapWith(cv::Size size, const std::vector<cv::Rect>& rects, float value = 0.9f) {
  cv::Mat map = cv::Mat::zeros(size, CV_32FC1);
  for (const cv::Rect& r : rects) map(r).setTo(value);
  return map;
}

TEST(BoxExtraction, AStraightBarBecomesOneExpandedBox) {
  // Columns 20 to 79, rows 10 to 19: contour area 59 × 9 = 531, perimeter 136, so the edges move out by 3.9.
  const cv::Mat map = mapWith({100, 40}, {{20, 10, 60, 10}});
  const auto boxes = binarizeAndExtractBoxes(map, 40, 100, ExtractionParams{});
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_FALSE(boxes[0].isPoly);
  const std::vector<cv::Point> expected{{16, 6}, {83, 6}, {83, 23}, {16, 23}};
  ASSERT_EQ(boxes[0].points.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_NEAR(boxes[0].points[i].x, expected[i].x, 1) << i;
    EXPECT_NEAR(boxes[0].points[i].y, expected[i].y, 1) << i;
  }
}

TEST(BoxExtraction, ThresholdsCandidatesAndSizesDecideWhatIsKept) {
  const cv::Mat three = mapWith({100, 60}, {{5, 5, 40, 10}, {5, 30, 40, 10}, {60, 30, 30, 10}});
  ExtractionParams params;
  EXPECT_EQ(binarizeAndExtractBoxes(three, 60, 100, params).size(), 3u);
  params.maxCandidates = 0;
  EXPECT_TRUE(binarizeAndExtractBoxes(three, 60, 100, params).empty());
  params.maxCandidates = -1;
  EXPECT_EQ(binarizeAndExtractBoxes(three, 60, 100, params).size(), 3u);
  params.maxCandidates = 2;
  EXPECT_EQ(binarizeAndExtractBoxes(three, 60, 100, params).size(), 2u);

  // Below the binarisation threshold, or below the score threshold, nothing is found.
  EXPECT_TRUE(binarizeAndExtractBoxes(mapWith({100, 60}, {{5, 5, 40, 10}}, 0.5f), 60, 100, {}).empty());
  ExtractionParams picky;
  picky.boxThresh = 0.3f;
  picky.scoreThresh = 0.6f;
  EXPECT_TRUE(binarizeAndExtractBoxes(mapWith({100, 60}, {{5, 5, 40, 10}}, 0.5f), 60, 100, picky).empty());
  EXPECT_TRUE(binarizeAndExtractBoxes(cv::Mat::zeros(60, 100, CV_32FC1), 60, 100, {}).empty());

  // A 4 × 4 blob's contour measures 3 × 3, below minSize 4; a 6 × 7 blob is kept.
  EXPECT_TRUE(binarizeAndExtractBoxes(mapWith({50, 50}, {{10, 10, 4, 4}}), 50, 50, {}).empty());
  EXPECT_EQ(binarizeAndExtractBoxes(mapWith({50, 50}, {{10, 10, 6, 7}}), 50, 50, {}).size(), 1u);
}

TEST(BoxExtraction, ABentLineBecomesControlPointsAlongBothEdges) {
  cv::Mat map = cv::Mat::zeros(120, 240, CV_32FC1);
  cv::ellipse(map, cv::Point(120, 20), cv::Size(100, 70), 0, 20, 160, cv::Scalar(0.9), 14);
  const auto curved = binarizeAndExtractBoxes(map, 120, 240, ExtractionParams{});
  ASSERT_EQ(curved.size(), 1u);
  ASSERT_TRUE(curved[0].isPoly);
  const auto& points = curved[0].points;
  ASSERT_EQ(points.size(), 22u);
  for (size_t i = 1; i < 11; ++i) EXPECT_GT(points[i].x, points[i - 1].x) << i;   // upper edge rightwards
  for (size_t i = 12; i < 22; ++i) EXPECT_LT(points[i].x, points[i - 1].x) << i;  // lower edge back
  // Inner points of the upper edge lie above the lower edge's point at the same column, across the band.
  for (size_t k = 1; k < 10; ++k) {
    const cv::Point upper = points[k], lower = points[21 - k];
    EXPECT_EQ(upper.x, lower.x);
    EXPECT_LT(upper.y, lower.y);
    EXPECT_GT(map.at<float>((upper.y + lower.y) / 2, upper.x), 0.5f) << k;
    EXPECT_EQ(map.at<float>(std::max(upper.y - 1, 0), upper.x), 0.0f) << k;  // outside the band, expanded
  }

  // The bitmap's own order from the lower level: both edges left to right.
  cv::Mat bitmap;
  map.convertTo(bitmap, CV_8U, 255);
  cv::threshold(bitmap, bitmap, 0.6 * 255, 255, cv::THRESH_BINARY);
  const auto raw = boxesFromBitmap(map, bitmap, ExtractionParams{});
  ASSERT_EQ(raw.size(), 1u);
  EXPECT_LT(raw[0].points[11].x, raw[0].points[21].x);

  // As a box the arc fills its rectangle poorly, so it passes only a low score threshold.
  ExtractionParams boxesOnly;
  boxesOnly.usePoly = false;
  EXPECT_TRUE(binarizeAndExtractBoxes(map, 120, 240, boxesOnly).empty());
  boxesOnly.scoreThresh = 0.1f;
  const auto box = binarizeAndExtractBoxes(map, 120, 240, boxesOnly);
  ASSERT_EQ(box.size(), 1u);
  EXPECT_FALSE(box[0].isPoly);
  EXPECT_EQ(box[0].points.size(), 4u);
}

TEST(BoxExtraction, FilteringRescalesClampsAndDropsNarrowBoxes) {
  const auto box = [](std::vector<cv::Point> points) { return DetectedTextBox{std::move(points), false}; };
  std::vector<DetectedTextBox> records{
      box({{10, 10}, {15, 10}, {15, 15}, {10, 15}}),    // edges 5: kept
      box({{30, 10}, {90, 10}, {90, 14}, {30, 14}}),    // left edge 4: dropped however long the top
      box({{90, 50}, {120, 50}, {120, 70}, {90, 70}}),  // clamped to the image
  };
  auto kept = filterTextBoxes(records, 80, 100, 80, 100, 11, 4);
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].points, (std::vector<cv::Point>{{10, 10}, {15, 10}, {15, 15}, {10, 15}}));
  EXPECT_EQ(kept[1].points, (std::vector<cv::Point>{{90, 50}, {99, 50}, {99, 70}, {90, 70}}));

  // A map twice the image's size halves every coordinate by integer division.
  kept = filterTextBoxes({box({{21, 41}, {61, 41}, {61, 81}, {21, 81}})}, 160, 200, 80, 100, 11, 4);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].points, (std::vector<cv::Point>{{10, 20}, {30, 20}, {30, 40}, {10, 40}}));

  // A curved line is never dropped and gets its lower edge reversed.
  DetectedTextBox curve{{}, true};
  for (int i = 0; i < 3; ++i) curve.points.emplace_back(i, 0);
  for (int i = 0; i < 3; ++i) curve.points.emplace_back(i, 1);
  kept = filterTextBoxes({curve}, 10, 10, 10, 10, 3, 4);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].points, (std::vector<cv::Point>{{0, 0}, {1, 0}, {2, 0}, {2, 1}, {1, 1}, {0, 1}}));
}

}  // namespace
}  // namespace vindral::ocr
