#include "graph/imaging/RotatedCanvas.h"

#include <cmath>

#include <opencv2/imgproc.hpp>

namespace vindral {

RotatedCanvas rotatedCanvas(int width, int height, float degrees) {
  constexpr double kPi = 3.141592653589793;
  const cv::Point2f centre(static_cast<float>(width / 2), static_cast<float>(height / 2));
  RotatedCanvas canvas{cv::getRotationMatrix2D(centre, degrees, 1.0), {}};
  const double radians = degrees * kPi / 180;
  const double s = std::fabs(std::sin(radians)), c = std::fabs(std::cos(radians));
  const double newWidth = std::ceil(width * c + height * s), newHeight = std::ceil(width * s + height * c);
  canvas.matrix.at<double>(0, 2) += (newWidth - width) * 0.5;
  canvas.matrix.at<double>(1, 2) += (newHeight - height) * 0.5;
  canvas.size = cv::Size(static_cast<int>(newWidth), static_cast<int>(newHeight));
  return canvas;
}

}  // namespace vindral
