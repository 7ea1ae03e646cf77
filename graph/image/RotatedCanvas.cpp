#include "graph/image/RotatedCanvas.h"

#include <cmath>

#include <opencv2/imgproc.hpp>

#include "graph/image/IntFit.h"

namespace vindral {

namespace {

constexpr double kPi = 3.141592653589793;

}  // namespace

bool rotatedCanvasSize(int width, int height, double degrees, cv::Size& canvas) {
  if (!std::isfinite(degrees)) return false;
  const double radians = degrees * kPi / 180.0;
  const double s = std::fabs(std::sin(radians));
  const double c = std::fabs(std::cos(radians));
  const double columns = std::ceil(width * c + height * s);
  const double rows = std::ceil(width * s + height * c);
  int canvasWidth = 0;
  int canvasHeight = 0;
  if (!truncateToInt(columns, canvasWidth) || !truncateToInt(rows, canvasHeight)) return false;
  canvas = cv::Size(canvasWidth, canvasHeight);
  return true;
}

cv::Mat rotateOntoCanvas(const cv::Mat& source, double degrees, cv::Size canvas) {
  // The centre is a whole pixel: half the size, rounded down.
  const int centreX = source.cols / 2;
  const int centreY = source.rows / 2;
  const cv::Point2f centre(static_cast<float>(centreX), static_cast<float>(centreY));
  cv::Mat rotation = cv::getRotationMatrix2D(centre, degrees, 1.0);
  rotation.at<double>(0, 2) += (canvas.width - source.cols) * 0.5;
  rotation.at<double>(1, 2) += (canvas.height - source.rows) * 0.5;
  cv::Mat rotated;
  cv::warpAffine(source, rotated, rotation, canvas, cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                 cv::Scalar::all(0));
  return rotated;
}

}  // namespace vindral
