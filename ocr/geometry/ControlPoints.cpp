/*
 * Turns a curved outline into count points along its upper edge and count along its lower one. The
 * end points are corners that miniBoxFromPoints gives for the polygon points near each end; those
 * between are read by scanColumn from a mask of the filled polygon. An incomplete set ends in an
 * OcrError.
 */
#include "ocr/geometry/ControlPoints.h"

#include <opencv2/imgproc.hpp>

#include "ocr/geometry/TextBoxGeometry.h"

namespace vindral::ocr {

namespace {

constexpr uchar kText = 255;

/// The first text row of the mask column and the row the lower edge takes; false when the column is empty.
bool scanColumn(const cv::Mat& mask, int x, int& top, int& bottom) {
  top = -1;
  // Stays so when the text runs to the last row: with 10 rows, text on rows 3 to 6 gives bottom 6,
  // text on rows 3 to 9 gives 10.
  bottom = mask.rows;
  int counter = 0;
  for (int y = 0; y < mask.rows; ++y) {
    const bool text = mask.at<uchar>(y, x) == kText;
    if (text && top < 0) top = y;
    if (!text && top >= 0) {
      // A background row after the text does not advance the counter; the lower edge ends before it.
      bottom = counter - 1;
      continue;
    }
    ++counter;
  }
  return top >= 0;
}

}  // namespace

std::vector<cv::Point> computeControlPoints(std::vector<cv::Point> polygon, const cv::Rect& region,
                                            int count) {
  if (count < 2 || polygon.empty() || region.width < 1 || region.height < 1) throw OcrError("invalid boxes");
  cv::Mat mask = cv::Mat::zeros(region.height, region.width, CV_8UC1);
  for (cv::Point& p : polygon) p -= region.tl();
  const cv::Point* points = polygon.data();
  const int pointCount = static_cast<int>(polygon.size());
  cv::fillPoly(mask, &points, &pointCount, 1, cv::Scalar(kText), cv::LINE_8, 0);

  // Count 11 and width 105 give interval 10 and band 2: left takes x below 20, right x above 90.
  const int interval = region.width / (count - 1);
  const int band = count / 5;
  std::vector<cv::Point> left, right;
  for (const cv::Point& p : polygon) {
    if (p.x < interval * band) left.push_back(p);
    if (p.x > interval * (count - band)) right.push_back(p);
  }
  if (left.empty() || right.empty()) throw OcrError("invalid boxes");
  const Quad leftBox = miniBoxFromPoints(left);
  const Quad rightBox = miniBoxFromPoints(right);

  std::vector<cv::Point2f> upper{leftBox[0]}, lower{leftBox[3]};
  for (int k = 1; k <= count - 2; ++k) {
    const int x = k * interval;
    int top = 0, bottom = 0;
    if (!scanColumn(mask, x, top, bottom)) continue;
    upper.emplace_back(static_cast<float>(x), static_cast<float>(top));
    lower.emplace_back(static_cast<float>(x), static_cast<float>(bottom));
  }
  upper.push_back(rightBox[1]);
  lower.push_back(rightBox[2]);
  // Two ends and count - 2 columns make count points an edge, so one skipped column shows here.
  if (upper.size() + lower.size() != 2 * static_cast<size_t>(count))
    throw OcrError("output points num not the same as controlPoints");

  std::vector<cv::Point> result;
  result.reserve(upper.size() + lower.size());
  for (const auto* edge : {&upper, &lower})
    for (const cv::Point2f& p : *edge)
      result.emplace_back(static_cast<int>(p.x) + region.x, static_cast<int>(p.y) + region.y);
  return result;
}

}  // namespace vindral::ocr
