// Geometry of detected text: scores under boxes and contours, outward expansion, ordered rectangle corners.
// Coordinates are pixel positions (x the column, y the row). Every function is pure and thread-safe.
#pragma once

#include <array>
#include <stdexcept>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

namespace vindral::ocr {

/// A failure of the OCR geometry, carrying the text a node reports.
class OcrError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// Four float corners; ordered boxes run top-left, top-right, bottom-right, bottom-left.
using Quad = std::array<cv::Point2f, 4>;
using IntQuad = std::array<cv::Point, 4>;

/// The rectangle's corners ordered by x, then by y within the left and the right pair (on equal y the second
/// of a pair is on top), and its longer side.
std::pair<Quad, float> miniBoxFromRect(const cv::RotatedRect& rect);
/// The ordered corners of the points' minimum-area rectangle.
Quad miniBoxFromPoints(const std::vector<cv::Point>& points);
/// The four points ordered by x, then by y within each pair (on equal y the first of a pair stays on top).
IntQuad sortQuadClockwise(IntQuad box);

/// Mean of the single-channel float map inside the box, over the part that lies on the map.
float boxScore(const Quad& box, const cv::Mat& map);
/// Mean of the map inside the contour, over the part that lies on the map.
float polygonScore(const std::vector<cv::Point>& contour, const cv::Mat& map);

/// The contour offset outwards by area × ratio ÷ perimeter with round joins; empty when the offset gives no
/// path or the distance is not finite. Throws OcrError when the polygon library refuses the coordinates.
std::vector<cv::Point> unclipPolygon(const std::vector<cv::Point>& points, float unclipRatio);
/// The minimum-area rectangle around the box offset outwards like unclipPolygon; a 1 × 1 rectangle at the
/// origin when the offset gives no point. Throws OcrError as unclipPolygon.
cv::RotatedRect unclipBox(const Quad& box, float unclipRatio);

/// `value` clamped to [low, high] and converted to int; NaN gives `low`.
int clampToInt(double value, int low, int high);

}  // namespace vindral::ocr
