// One convention for rotated rectangles, whatever the installed image library returns.
#pragma once

#include <vector>

#include <opencv2/core.hpp>

namespace vindral {

/// The same rectangle with its angle in [−90, 0): turned in steps of 90 degrees, the sides swapped at each
/// step. This is the convention of OpenCV before 4.5.1, whose minimum-area rectangle later releases describe
/// differently; with it the rectangle's first vertex (RotatedRect::points) is the lowest on screen. A
/// non-finite angle is returned as it is.
cv::RotatedRect rectInHalfOpenQuarter(cv::RotatedRect rect);

/// The minimum-area rectangle of `points` in that convention.
cv::RotatedRect minAreaRectInHalfOpenQuarter(const std::vector<cv::Point2f>& points);

}  // namespace vindral
