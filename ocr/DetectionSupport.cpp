#include "ocr/DetectionSupport.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <new>

#include <opencv2/imgproc.hpp>

#include "graph/NewHandler.h"
#include "graph/image/IntFit.h"

namespace vindral::ocr {

namespace {

constexpr int kWidening = 5;

}  // namespace

bool usableUnclipRatio(float ratio) {
  return std::isfinite(ratio) && ratio >= 0.0f && ratio <= kMaxUnclipRatio;
}

bool isProbabilityMap(const cv::Mat& map) {
  return !map.empty() && map.dims == 2 && map.type() == CV_32FC1;
}

bool unpaddedRegion(const cv::Mat& map, int paddingRows, int paddingColumns, cv::Mat& region) {
  if (paddingRows < 0 || paddingColumns < 0 || paddingRows > map.rows || paddingColumns > map.cols)
    return false;
  region = map(cv::Rect(0, 0, map.cols - paddingColumns, map.rows - paddingRows));
  return true;
}

Site detectionSite(DetectionFailure failure, const DetectionSites& sites) {
  switch (failure) {
    case DetectionFailure::NotAMap:
      return sites.notAMap;
    case DetectionFailure::PaddingMisfit:
      return sites.paddingMisfit;
    case DetectionFailure::SizeOutOfRange:
      return sites.sizeOutOfRange;
    case DetectionFailure::None:
    case DetectionFailure::LibraryError:
      break;
  }
  return sites.libraryError;
}

BoxList toBoxList(const std::vector<DetectedTextBox>& boxes, bool widen) {
  BoxList list;
  list.reserve(boxes.size());
  for (const DetectedTextBox& box : boxes) {
    std::vector<std::vector<int32_t>> points;
    points.reserve(box.points.size());
    for (const cv::Point& p : box.points) points.push_back({p.x, p.y});
    if (widen && !points.empty()) {
      points.front()[0] = std::max(points.front()[0] - kWidening, 0);
      points.back()[0] = std::max(points.back()[0] - kWidening, 0);
    }
    list.push_back(std::move(points));
  }
  return list;
}

Detection detectTextBoxes(const cv::Mat& map, int paddingRows, int paddingColumns, float scale, int height,
                          int width, const ExtractionParams& params, bool widen) {
  Detection detection;
  cv::Mat region;
  int rows = 0, cols = 0;
  if (!isProbabilityMap(map)) {
    detection.failure = DetectionFailure::NotAMap;
  } else if (!unpaddedRegion(map, paddingRows, paddingColumns, region)) {
    detection.failure = DetectionFailure::PaddingMisfit;
  } else if (!truncateToInt(static_cast<float>(region.rows) / scale, rows) ||
             !truncateToInt(static_cast<float>(region.cols) / scale, cols)) {
    detection.failure = DetectionFailure::SizeOutOfRange;
  } else if (rows > 0 && cols > 0) {
    try {
      const NoNewHandlerScope noHandler;
      cv::Mat resized;
      cv::resize(region, resized, cv::Size(cols, rows), 0, 0, cv::INTER_LINEAR);
      auto found = binarizeAndExtractBoxes(resized, height, width, params);
      std::reverse(found.begin(), found.end());
      detection.boxes = toBoxList(found, widen);
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const std::exception& e) {
      detection.failure = DetectionFailure::LibraryError;
      detection.error = e.what();
    }
  }
  return detection;
}

}  // namespace vindral::ocr
