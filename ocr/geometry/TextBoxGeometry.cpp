// The only source that sees the polygon library.
#include "ocr/geometry/TextBoxGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <clipper.hpp>
#include <opencv2/imgproc.hpp>

namespace vindral::ocr {

namespace {

constexpr double kMiterLimit = 2.0;
// The largest gap, in pixels, allowed between a true round join and the straight segments that
// stand for it; a smaller value yields more vertices.
constexpr double kArcTolerance = 0.25;
// Corners far beyond any image still fit the fill routines; beyond this they are pulled in.
constexpr int kCoordinateLimit = 1 << 20;

// Sorting by x splits the corners into a left and a right pair, and y then orders each pair. The
// corners (0,20), (10,0), (40,15), (30,35) of a tilted rectangle come out as (10,0), (40,15),
// (30,35), (0,20).
Quad orderedCorners(const cv::RotatedRect& rect) {
  Quad corners;
  rect.points(corners.data());
  std::stable_sort(corners.begin(), corners.end(),
                   [](const cv::Point2f& a, const cv::Point2f& b) { return a.x < b.x; });
  const auto [topLeft, bottomLeft] =
      corners[0].y >= corners[1].y ? std::pair(corners[1], corners[0]) : std::pair(corners[0], corners[1]);
  const auto [topRight, bottomRight] =
      corners[2].y >= corners[3].y ? std::pair(corners[3], corners[2]) : std::pair(corners[2], corners[3]);
  return {topLeft, topRight, bottomRight, bottomLeft};
}

/// Mean of `map` inside the polygon through `xs`/`ys`, over the clamped bounding region.
template <class P>
float meanInside(const std::vector<P>& points, const cv::Mat& map) {
  // Without points there is no first corner to start from, and an empty map would give an upper
  // bound of -1 below.
  if (points.empty() || map.empty()) return 0.0f;
  double minX = points[0].x, maxX = points[0].x, minY = points[0].y, maxY = points[0].y;
  for (const P& p : points) {
    minX = std::min<double>(minX, p.x), maxX = std::max<double>(maxX, p.x);
    minY = std::min<double>(minY, p.y), maxY = std::max<double>(maxY, p.y);
  }
  // Rounds outwards, then clamps to the map, so the region is at least one pixel wide and high. On
  // a map 640 wide, a box from x 700 to 750 gets the single column 639; the polygon misses it, the
  // mask stays empty and the mean is 0.
  const int xmin = clampToInt(std::floor(minX), 0, map.cols - 1);
  const int xmax = clampToInt(std::ceil(maxX), 0, map.cols - 1);
  const int ymin = clampToInt(std::floor(minY), 0, map.rows - 1);
  const int ymax = clampToInt(std::ceil(maxY), 0, map.rows - 1);
  cv::Mat mask = cv::Mat::zeros(ymax - ymin + 1, xmax - xmin + 1, CV_8UC1);
  std::vector<cv::Point> shifted;
  shifted.reserve(points.size());
  // Moves the polygon into the mask's own coordinates, whose origin is (xmin, ymin). Vertices may
  // still fall outside the mask, and the fill clips them.
  for (const P& p : points)
    shifted.emplace_back(
        clampToInt(std::trunc(static_cast<double>(p.x)), -kCoordinateLimit, kCoordinateLimit) - xmin,
        clampToInt(std::trunc(static_cast<double>(p.y)), -kCoordinateLimit, kCoordinateLimit) - ymin);
  const cv::Point* polygon = shifted.data();
  const int count = static_cast<int>(shifted.size());
  cv::fillPoly(mask, &polygon, &count, 1, cv::Scalar(1), cv::LINE_8, 0);
  // A view into the map, not a copy; it must have exactly the mask's size for the masked mean.
  const cv::Mat region = map(cv::Rect(xmin, ymin, xmax - xmin + 1, ymax - ymin + 1));
  return static_cast<float>(cv::mean(region, mask)[0]);
}

/// Offsets one closed path by `distance` with the shared settings.
ClipperLib::Paths offset(const ClipperLib::Path& path, double distance) {
  // The library's exception is turned into OcrError here, so callers need to know only one error
  // type.
  try {
    ClipperLib::ClipperOffset offsetter(kMiterLimit, kArcTolerance);
    offsetter.AddPath(path, ClipperLib::jtRound, ClipperLib::etClosedPolygon);
    ClipperLib::Paths solution;
    // The library orients a closed path itself before offsetting, so a positive distance grows the
    // outline whichever way its points run.
    offsetter.Execute(solution, distance);
    return solution;
  } catch (const ClipperLib::clipperException& e) {
    throw OcrError(e.what());
  }
}

// Saturates at the limits of int, since the library's integer type can be wider and a plain cast
// could change the value.
int toInt(ClipperLib::cInt value) {
  return static_cast<int>(
      std::clamp<ClipperLib::cInt>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

}  // namespace

int clampToInt(double value, int low, int high) {
  // Both bounds are tested before the cast, because converting a double that int cannot hold is
  // undefined. Inside the range the fraction is dropped towards zero, so callers that need another
  // rounding apply it first.
  if (!(value >= low)) return low;  // NaN too
  if (value > high) return high;
  return static_cast<int>(value);
}

std::pair<Quad, float> miniBoxFromRect(const cv::RotatedRect& rect) {
  const float side = rect.size.height > rect.size.width ? rect.size.height : rect.size.width;
  return {orderedCorners(rect), side};
}

Quad miniBoxFromPoints(const std::vector<cv::Point>& points) {
  return orderedCorners(cv::minAreaRect(points));
}

IntQuad sortQuadClockwise(IntQuad box) {
  std::stable_sort(box.begin(), box.end(), [](const cv::Point& a, const cv::Point& b) { return a.x < b.x; });
  // The strict comparison leaves a pair of equal height in its sorted order, unlike
  // orderedCorners, which swaps it.
  if (box[1].y < box[0].y) std::swap(box[0], box[1]);
  if (box[3].y < box[2].y) std::swap(box[2], box[3]);
  // The array now holds left top, left bottom, right top, right bottom, and this picks them
  // clockwise. (40,0), (0,0), (40,10), (0,10) becomes (0,0), (40,0), (40,10), (0,10).
  return {box[0], box[2], box[3], box[1]};
}

float boxScore(const Quad& box, const cv::Mat& map) {
  return meanInside(std::vector<cv::Point2f>(box.begin(), box.end()), map);
}

float polygonScore(const std::vector<cv::Point>& contour, const cv::Mat& map) {
  return meanInside(contour, map);
}

std::vector<cv::Point> unclipPolygon(const std::vector<cv::Point>& points, float unclipRatio) {
  if (points.empty()) return {};
  const auto area = static_cast<float>(cv::contourArea(points));
  const auto perimeter = static_cast<float>(cv::arcLength(points, true));
  // A contour of 100 × 20 has area 2000 and perimeter 240, so a ratio of 1.5 moves its outline
  // 12.5 pixels outwards. A single point gives 0 / 0, which the next check turns into an empty
  // result.
  const float distance = area * unclipRatio / perimeter;
  if (!std::isfinite(distance)) return {};
  ClipperLib::Path path;
  path.reserve(points.size());
  for (const cv::Point& p : points) path.emplace_back(p.x, p.y);
  const ClipperLib::Paths solution = offset(path, distance);
  std::vector<cv::Point> expanded;
  if (solution.empty()) return expanded;
  expanded.reserve(solution[0].size());
  // Only the first path of the solution is kept, whereas unclipBox gathers the points of all of
  // them.
  for (const ClipperLib::IntPoint& p : solution[0]) expanded.emplace_back(toInt(p.X), toInt(p.Y));
  return expanded;
}

cv::RotatedRect unclipBox(const Quad& box, float unclipRatio) {
  float twiceArea = 0.0f, perimeter = 0.0f;
  for (size_t i = 0; i < box.size(); ++i) {
    const cv::Point2f& a = box[i];
    const cv::Point2f& b = box[(i + 1) % box.size()];
    // Shoelace sum, with the index wrapping round to close the box. Its sign depends on the
    // winding, hence the absolute value when the distance is computed.
    twiceArea += a.x * b.y - b.x * a.y;
    perimeter += std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y));
  }
  const float distance = std::fabs(twiceArea * 0.5f) * unclipRatio / perimeter;
  const cv::RotatedRect none(cv::Point2f(0, 0), cv::Size2f(1, 1), 0);
  // Catches a box whose corners all coincide, where the perimeter is 0.
  if (!std::isfinite(distance)) return none;
  ClipperLib::Path path;
  // The library works on integers, so fractions are dropped here (10.9 becomes 10), although the
  // distance above was computed from the unrounded corners.
  for (const cv::Point2f& p : box)
    path.emplace_back(
        static_cast<ClipperLib::cInt>(clampToInt(std::trunc(p.x), -kCoordinateLimit, kCoordinateLimit)),
        static_cast<ClipperLib::cInt>(clampToInt(std::trunc(p.y), -kCoordinateLimit, kCoordinateLimit)));
  std::vector<cv::Point2f> collected;
  // Pools the points of every path, so that the final rectangle encloses the whole offset shape.
  for (const ClipperLib::Path& solutionPath : offset(path, distance))
    for (const ClipperLib::IntPoint& p : solutionPath)
      collected.emplace_back(static_cast<float>(p.X), static_cast<float>(p.Y));
  if (collected.empty()) return none;
  return cv::minAreaRect(collected);
}

}  // namespace vindral::ocr
