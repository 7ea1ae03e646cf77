// Cutting one detected text line out of a page: a perspective crop for a box, a warp for a curved line.
#pragma once

#include <array>
#include <vector>

#include <opencv2/core.hpp>

namespace vindral::ocr {

/// The page region inside the quadrilateral p0..p3 (top-left, top-right, bottom-right, bottom-left) warped to
/// |p0 p1| × |p0 p3|, turned a quarter counter-clockwise when it is at least 1.5 times taller than wide.
/// The points must lie on the page (0..cols, 0..rows) and span a region; throws OcrError otherwise.
cv::Mat cropQuad(const cv::Mat& page, const std::array<cv::Point, 4>& points);

/// The curved line through the points (upper edge left to right, lower edge back), straightened onto a
/// horizontal strip of its mean height. The page must be 8-bit and the points on it; throws OcrError when
/// the line spans no column or has no height.
cv::Mat rectifyCurvedLine(const cv::Mat& page, const std::vector<cv::Point>& points);

/// The corners of the points' minimum-area rectangle: top-left, top-right, bottom-right, bottom-left (on
/// equal y the second of a pair is on top); four origins for no point.
std::array<cv::Point2f, 4> minAreaCorners(const std::vector<cv::Point>& points);

/// Whether every point lies within 0..cols and 0..rows of the page.
bool pointsOnPage(const std::vector<cv::Point>& points, const cv::Mat& page);

}  // namespace vindral::ocr
