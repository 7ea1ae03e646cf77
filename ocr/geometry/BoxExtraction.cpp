#include "ocr/geometry/BoxExtraction.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <new>
#include <optional>
#include <string>

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include "ocr/geometry/ControlPoints.h"
#include "ocr/geometry/TextBoxGeometry.h"

namespace vindral::ocr {

namespace {

constexpr double kPoorFill = 0.4;          // a bent line fills less of its rotated rectangle than this
constexpr double kDegenerateSide = 1.001;  // an expanded box narrower than this on both sides is nothing
constexpr float kExpandedMinSizeExtra = 2.0f;
constexpr size_t kContoursSideBySide = 4;  // from this many contours on they are examined side by side
constexpr int kBinarizeBandRows = 32;      // rows a band of the binarisation holds at the least
constexpr int kMaxBinarizeBands = 16;

/// A bitmap point in the map's pixels: scaled, rounded half away from zero, clamped to [0, size].
cv::Point toMap(const cv::Point2f& p, const cv::Mat& bitmap, const cv::Mat& map) {
  const float x = p.x / static_cast<float>(bitmap.cols) * static_cast<float>(map.cols);
  const float y = p.y / static_cast<float>(bitmap.rows) * static_cast<float>(map.rows);
  return {clampToInt(std::round(x), 0, map.cols), clampToInt(std::round(y), 0, map.rows)};
}

bool isCurved(const std::vector<cv::Point>& contour, const cv::RotatedRect& rect,
              const ExtractionParams& params) {
  if (!params.usePoly) return false;
  const cv::Rect bounds = cv::boundingRect(contour);
  const auto area = static_cast<float>(cv::contourArea(contour));
  const float filled = rect.size.width * rect.size.height;
  return std::fabs(area - filled) > kPoorFill * area && bounds.width > bounds.height &&
         bounds.width > params.controlPointCount;
}

/// The control points of a curved outline, or nothing when they cannot be computed.
bool controlPoints(const std::vector<cv::Point>& expanded, int count, std::vector<cv::Point>& points) {
  try {
    points = computeControlPoints(expanded, cv::boundingRect(expanded), count);
    return true;
  } catch (const std::exception&) {
    return false;  // the outline is tried as a box
  }
}

/// The box of one contour of the bitmap, in the map's pixels; none when the contour is too small, too
/// faint or gives nothing when expanded.
std::optional<DetectedTextBox> boxFromContour(const std::vector<cv::Point>& contour, const cv::Mat& map,
                                              const cv::Mat& bitmap, const ExtractionParams& params) {
  if (contour.size() <= 2) return std::nullopt;
  const cv::RotatedRect rect = cv::minAreaRect(contour);

  if (isCurved(contour, rect, params)) {
    const std::vector<cv::Point> expanded = unclipPolygon(contour, params.unclipRatio);
    std::vector<cv::Point> points;
    if (controlPoints(expanded, params.controlPointCount, points)) {
      if (polygonScore(contour, map) < params.scoreThresh) return std::nullopt;
      DetectedTextBox box{{}, true};
      for (const cv::Point& p : points) box.points.push_back(toMap(p, bitmap, map));
      return box;
    }
  }

  const auto [corners, side] = miniBoxFromRect(rect);
  if (side < static_cast<float>(params.minSize)) return std::nullopt;
  const float score = params.usePoly ? polygonScore(contour, map) : boxScore(corners, map);
  if (score < params.scoreThresh) return std::nullopt;
  const cv::RotatedRect expanded = unclipBox(corners, params.unclipRatio);
  if (expanded.size.width < kDegenerateSide && expanded.size.height < kDegenerateSide) return std::nullopt;
  const auto [expandedCorners, expandedSide] = miniBoxFromRect(expanded);
  if (expandedSide < static_cast<float>(params.minSize) + kExpandedMinSizeExtra) return std::nullopt;
  DetectedTextBox box;
  for (const cv::Point2f& p : expandedCorners) box.points.push_back(toMap(p, bitmap, map));
  return box;
}

/// The map scaled to 8 bits (times 255, rounded) and set to 255 above `boxThresh` × 255, else 0; bands of
/// rows side by side. Throws what the image library throws.
cv::Mat binarize(const cv::Mat& map, float boxThresh) {
  cv::Mat bitmap;
  if (map.dims != 2) {
    map.convertTo(bitmap, CV_8U, 255.0, 0.0);
    cv::threshold(bitmap, bitmap, boxThresh * 255.0f, 255, cv::THRESH_BINARY);
    return bitmap;
  }
  bitmap.create(map.size(), CV_MAKETYPE(CV_8U, map.channels()));
  // Band k holds rows [k × rows / bands, (k + 1) × rows / bands); each keeps its own failure.
  const int bands = std::clamp(map.rows / kBinarizeBandRows, 1, kMaxBinarizeBands);
  std::vector<std::exception_ptr> failures(static_cast<size_t>(bands));
  const auto band = [&](int k) {
    const int first = static_cast<int>(int64_t{k} * map.rows / bands);
    const int end = static_cast<int>(int64_t{k + 1} * map.rows / bands);
    cv::Mat rows = bitmap.rowRange(first, end);
    map.rowRange(first, end).convertTo(rows, CV_8U, 255.0, 0.0);
    cv::threshold(rows, rows, boxThresh * 255.0f, 255, cv::THRESH_BINARY);
  };
  cv::parallel_for_(
      cv::Range(0, bands),
      [&](const cv::Range& range) {
        for (int k = range.start; k < range.end; ++k) {
          try {
            band(k);
          } catch (...) {
            failures[static_cast<size_t>(k)] = std::current_exception();
          }
        }
      },
      bands);
  for (const std::exception_ptr& failure : failures)
    if (failure) std::rethrow_exception(failure);
  return bitmap;
}

}  // namespace

std::vector<DetectedTextBox> boxesFromBitmap(const cv::Mat& map, const cv::Mat& bitmap,
                                             const ExtractionParams& params) {
  std::vector<std::vector<cv::Point>> contours;
  cv::findContours(bitmap, contours, cv::RETR_LIST, cv::CHAIN_APPROX_SIMPLE);
  const size_t examined = params.maxCandidates < 0
                              ? contours.size()
                              : std::min(contours.size(), static_cast<size_t>(params.maxCandidates));
  // Each contour gives at most one box, worked out from it alone, so a page's contours are examined side by
  // side; the boxes keep the contour order, and a failure is the one of the first contour that failed.
  std::vector<std::optional<DetectedTextBox>> found(examined);
  std::vector<std::exception_ptr> failures(examined);
  const auto examine = [&](const cv::Range& range) {
    for (int i = range.start; i < range.end; ++i) {
      const auto k = static_cast<size_t>(i);
      try {
        found[k] = boxFromContour(contours[k], map, bitmap, params);
      } catch (...) {
        failures[k] = std::current_exception();
      }
    }
  };
  const cv::Range all(0, static_cast<int>(examined));
  if (examined >= kContoursSideBySide)
    cv::parallel_for_(all, examine);
  else
    examine(all);
  for (const std::exception_ptr& failure : failures)
    if (failure) std::rethrow_exception(failure);
  std::vector<DetectedTextBox> boxes;
  for (std::optional<DetectedTextBox>& box : found)
    if (box) boxes.push_back(std::move(*box));
  return boxes;
}

std::vector<DetectedTextBox> filterTextBoxes(std::vector<DetectedTextBox> boxes, int mapRows, int mapCols,
                                             int height, int width, int controlPointCount, int narrowSize) {
  const int dx = static_cast<int>(std::round(static_cast<float>(mapCols) / static_cast<float>(width)));
  const int dy = static_cast<int>(std::round(static_cast<float>(mapRows) / static_cast<float>(height)));
  std::vector<DetectedTextBox> kept;
  for (DetectedTextBox& box : boxes) {
    std::vector<cv::Point>& points = box.points;
    if (box.isPoly) {
      const size_t lower = std::min(points.size(), static_cast<size_t>(std::max(controlPointCount, 0)));
      std::reverse(points.end() - static_cast<std::ptrdiff_t>(lower), points.end());
    } else if (points.size() == 4) {
      const IntQuad sorted = sortQuadClockwise({points[0], points[1], points[2], points[3]});
      points.assign(sorted.begin(), sorted.end());
    }
    for (cv::Point& p : points) {
      if (dx != 0) p.x /= dx;
      if (dy != 0) p.y /= dy;
      p.x = std::clamp(p.x, 0, width - 1);
      p.y = std::clamp(p.y, 0, height - 1);
    }
    if (!box.isPoly) {
      if (points.size() != 4) continue;
      const auto topEdge = static_cast<int>(cv::norm(points[0] - points[1]));
      const auto leftEdge = static_cast<int>(cv::norm(points[0] - points[3]));
      if (topEdge <= narrowSize || leftEdge <= narrowSize) continue;
    }
    kept.push_back(std::move(box));
  }
  return kept;
}

std::vector<DetectedTextBox> binarizeAndExtractBoxes(const cv::Mat& map, int height, int width,
                                                     const ExtractionParams& params) {
  cv::Mat bitmap;
  try {
    bitmap = binarize(map, params.boxThresh);
  } catch (const cv::Exception& e) {
    throw OcrError(std::string("OpenCV exception caught: ") + e.what());
  }
  return filterTextBoxes(boxesFromBitmap(map, bitmap, params), map.rows, map.cols, height, width,
                         params.controlPointCount, params.narrowSize);
}

}  // namespace vindral::ocr
