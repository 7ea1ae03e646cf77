// Control points along the two edges of a curved text line.
#pragma once

#include <vector>

#include <opencv2/core.hpp>

namespace vindral::ocr {

/// `count` points along the upper edge of the filled polygon, then `count` along its lower edge, both from
/// left to right, in the polygon's coordinates. `region` is the polygon's bounding rectangle. Throws OcrError
/// with "invalid boxes" when the polygon has no point in its left or right band (or the count is below 2),
/// and with "output points num not the same as controlPoints" when a scanned column holds no text pixel.
std::vector<cv::Point> computeControlPoints(std::vector<cv::Point> polygon, const cv::Rect& region,
                                            int count);

}  // namespace vindral::ocr
