/*
 * Cuts a text line out of a page as a straight image, in two ways. cropQuad maps four corners onto
 * a rectangle by a perspective transform and turns tall results on their side. rectifyCurvedLine
 * samples both edges of a curved outline at eleven stations and warps them onto a level strip of
 * their mean height. Both require their points to pass pointsOnPage and throw OcrError when no
 * crop can be made.
 */
#include "ocr/geometry/LineCrop.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "ocr/geometry/MlsWarp.h"
#include "ocr/geometry/TextBoxGeometry.h"

namespace vindral::ocr {

namespace {

constexpr double kTurnRatio = 1.5;           // a crop this much taller than wide is a vertical line
constexpr int kRegionMargin = 2;             // rows kept above and below a curved line
constexpr int kColumnSteps = 10;             // a curved line is sampled at tenths of its width
constexpr double kStripMarginDivisor = 5.0;  // a fifth of the strip's height is kept above and below it

}  // namespace

// Coordinates equal to the page's width or height pass, because the crops take the largest x and y
// as exclusive ends: x from 90 to 100 covers columns 90 to 99.
bool pointsOnPage(const std::vector<cv::Point>& points, const cv::Mat& page) {
  return std::all_of(points.begin(), points.end(), [&](const cv::Point& p) {
    return p.x >= 0 && p.y >= 0 && p.x <= page.cols && p.y <= page.rows;
  });
}

std::array<cv::Point2f, 4> minAreaCorners(const std::vector<cv::Point>& points) {
  // Lets rectifyCurvedLine go on when no point lies near one end: that end's corners are then all
  // (0, 0).
  if (points.empty()) return {};
  return miniBoxFromPoints(points);
}

cv::Mat cropQuad(const cv::Mat& page, const std::array<cv::Point, 4>& points) {
  if (!pointsOnPage({points.begin(), points.end()}, page)) throw OcrError("points lie off the page");
  int minX = points[0].x, maxX = points[0].x, minY = points[0].y, maxY = points[0].y;
  for (const cv::Point& p : points) {
    minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
  }
  if (maxX == minX || maxY == minY) throw OcrError("empty region");
  const cv::Mat region = page(cv::Rect(minX, minY, maxX - minX, maxY - minY));
  std::array<cv::Point2f, 4> source;
  for (size_t i = 0; i < points.size(); ++i)
    source[i] = cv::Point2f(static_cast<float>(points[i].x - minX), static_cast<float>(points[i].y - minY));
  // The corners must come in the order top-left, top-right, bottom-right, bottom-left: the first
  // edge gives the width, the one from first to last the height.
  const auto width = static_cast<int>(cv::norm(points[0] - points[1]));
  const auto height = static_cast<int>(cv::norm(points[0] - points[3]));
  if (width < 1 || height < 1) throw OcrError("crop side below 1");
  const cv::Point2f target[4] = {{0, 0},
                                 {static_cast<float>(width), 0},
                                 {static_cast<float>(width), static_cast<float>(height)},
                                 {0, static_cast<float>(height)}};
  const cv::Mat matrix = cv::getPerspectiveTransform(source.data(), target, cv::DECOMP_LU);
  // Points on one line give no transform: the library answers with a matrix of zeros but its corner.
  if (cv::determinant(matrix) == 0.0) throw OcrError("singular perspective matrix");
  cv::Mat warped;
  cv::warpPerspective(region, warped, matrix, cv::Size(width, height), cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                      cv::Scalar::all(0));
  // A crop 20 wide and 30 tall just reaches the ratio. Transposing, then flipping top to bottom,
  // is a quarter turn counter-clockwise: the right column becomes the top row.
  if (static_cast<double>(warped.rows) >= kTurnRatio * static_cast<double>(warped.cols)) {
    cv::Mat turned;
    cv::transpose(warped, turned);
    cv::flip(turned, turned, 0);
    return turned;
  }
  return warped;
}

cv::Mat rectifyCurvedLine(const cv::Mat& page, const std::vector<cv::Point>& points) {
  if (points.empty() || !pointsOnPage(points, page)) throw OcrError("points lie off the page");
  if (page.depth() != CV_8U) throw OcrError("a curved line needs an 8-bit page");
  int minX = points[0].x, maxX = points[0].x, minY = points[0].y, maxY = points[0].y;
  for (const cv::Point& p : points) {
    minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
  }
  if (maxY == minY) throw OcrError("curved line has no height");
  const int w = maxX - minX;
  const int top = std::max(minY - kRegionMargin, 0);
  const int bottom = std::min(maxY + kRegionMargin, page.rows);
  if (w < 1 || minX + w > page.cols || bottom <= top) throw OcrError("empty region");
  const cv::Mat region = page(cv::Rect(minX, top, w, bottom - top));
  const int rows = region.rows;

  std::vector<cv::Point> moved;
  moved.reserve(points.size());
  for (const cv::Point& p : points) moved.emplace_back(p.x - minX, p.y - top);
  // Whole pixels: a width of 105 gives 10, so left takes x below 20 and right x above 80. A width
  // under 10 gives 0 and leaves left empty.
  const int step = w / kColumnSteps;
  std::vector<cv::Point> left, right;
  for (const cv::Point& p : moved) {
    if (p.x < 2 * step) left.push_back(p);
    if (p.x > (kColumnSteps - 2) * step) right.push_back(p);
  }
  cv::Mat mask = cv::Mat::zeros(rows, region.cols, CV_8UC1);
  cv::drawContours(mask, std::vector<std::vector<cv::Point>>{moved}, -1, cv::Scalar(255), cv::FILLED,
                   cv::LINE_8);
  const auto leftCorners = minAreaCorners(left);
  const auto rightCorners = minAreaCorners(right);

  // Filled in the same order as target below, a top and a bottom point per station from left to
  // right: two ends and nine columns, 22 points.
  std::vector<cv::Point2f> source{leftCorners[0], leftCorners[3]};
  int heightSum = 0;
  for (int k = 1; k < kColumnSteps; ++k) {
    const int x = k * step;
    // A column without text keeps both at 0: it adds no height but still its two points, so source
    // stays as long as target.
    int columnTop = 0, columnBottom = 0;
    for (int y = 0; y < rows; ++y)
      if (mask.at<uchar>(y, x) == 255) {
        columnTop = y;
        break;
      }
    // Searching from below passes over gaps inside the column.
    for (int y = rows - 1; y >= 1; --y)
      if (mask.at<uchar>(y, x) == 255) {
        columnBottom = std::min(y + 2, page.rows);
        break;
      }
    heightSum += columnBottom - columnTop;
    source.emplace_back(static_cast<float>(x), static_cast<float>(columnTop));
    source.emplace_back(static_cast<float>(x), static_cast<float>(columnBottom));
  }
  source.push_back(rightCorners[1]);
  source.push_back(rightCorners[2]);
  const int h = heightSum / (kColumnSteps - 1);
  if (h < 1) throw OcrError("curved line has no height");

  // Fractional, unlike step, so the target spans the full width: for 105 the last station lies at
  // 105.
  const float q = static_cast<float>(w) / static_cast<float>(kColumnSteps);
  const auto stripTop = static_cast<float>(rows * 0.5 - h * 0.5);
  const float stripBottom = stripTop + static_cast<float>(h);
  std::vector<cv::Point2f> target;
  for (int j = 0; j <= kColumnSteps; ++j) {
    target.emplace_back(static_cast<float>(j) * q, stripTop);
    target.emplace_back(static_cast<float>(j) * q, stripBottom);
  }
  const cv::Mat warped = MlsWarp(region, source, target, region.cols, rows).warp();
  if (warped.empty()) throw OcrError("curved line cannot be warped");

  // With 40 rows and h 20 the strip runs from 10 to 30; the margin of 4 makes y0 6 and the height
  // 28.
  const double margin = h / kStripMarginDivisor;
  const int y0 = std::max(0, static_cast<int>(stripTop - margin));
  const int width = std::min(warped.cols, static_cast<int>(kColumnSteps * q + margin));
  const int height = std::min(warped.rows, static_cast<int>(stripBottom + margin)) - y0;
  if (width < 1 || height < 1) throw OcrError("curved line has no height");
  // Shares its pixels with warped; the matrix's reference count keeps them alive after the return.
  return warped(cv::Rect(0, y0, width, height));
}

}  // namespace vindral::ocr
