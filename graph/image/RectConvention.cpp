#include "graph/image/RectConvention.h"

#include <cmath>
#include <utility>

#include <opencv2/imgproc.hpp>

namespace vindral {

cv::RotatedRect rectInHalfOpenQuarter(cv::RotatedRect rect) {
  if (!std::isfinite(rect.angle)) return rect;
  // Quarter turns to take away so that the angle lands in [−90, 0); each one swaps the sides.
  const double quarters = std::floor(static_cast<double>(rect.angle) / 90.0) + 1.0;
  rect.angle = static_cast<float>(static_cast<double>(rect.angle) - 90.0 * quarters);
  if (std::fmod(quarters, 2.0) != 0.0) std::swap(rect.size.width, rect.size.height);
  return rect;
}

cv::RotatedRect minAreaRectInHalfOpenQuarter(const std::vector<cv::Point2f>& points) {
  return rectInHalfOpenQuarter(cv::minAreaRect(points));
}

}  // namespace vindral
