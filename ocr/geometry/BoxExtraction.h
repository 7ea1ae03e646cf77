// Text outlines from the probability map of a text-detection model.
#pragma once

#include <vector>

#include <opencv2/core.hpp>

namespace vindral::ocr {

/// One detected outline: four corners, or 2 × controlPointCount points of a curved line.
struct DetectedTextBox {
  std::vector<cv::Point> points;
  bool isPoly = false;
};

/// The extraction parameters that the detection nodes configure.
struct ExtractionParams {
  float boxThresh = 0.6f;    ///< binarisation threshold, a fraction of 255
  float scoreThresh = 0.6f;  ///< minimum mean probability of a kept outline
  float unclipRatio = 1.0f;
  int controlPointCount = 11;
  bool usePoly = true;  ///< allows curved lines; also scores boxes by their contour
  int minSize = 4;
  int maxCandidates = 1500;  ///< negative: every outline
  int narrowSize = 4;
};

/// Binarises the map (single-channel float, values in [0, 1]) at boxThresh, extracts the outlines and maps
/// them to a `width` × `height` source image: boxes top-left, top-right, bottom-right, bottom-left, curved
/// lines along the upper edge from left to right and back along the lower edge. Throws OcrError with
/// "OpenCV exception caught: " and the library's text when binarising fails.
std::vector<DetectedTextBox> binarizeAndExtractBoxes(const cv::Mat& map, int height, int width,
                                                     const ExtractionParams& params);

/// The outlines of the bitmap's regions (8-bit, text 255) scored on the map, in the map's pixels and in the
/// image library's outline order; both edges of a curved line run from left to right. Uses every field of
/// `params` but boxThresh and narrowSize.
std::vector<DetectedTextBox> boxesFromBitmap(const cv::Mat& map, const cv::Mat& bitmap,
                                             const ExtractionParams& params);

/// Orders the points, rescales them from a `mapRows` × `mapCols` map to a `height` × `width` image by the
/// rounded ratio, clamps them to the image and drops boxes whose top or left edge is not longer than
/// `narrowSize`. Curved lines get their lower edge reversed and are always kept.
std::vector<DetectedTextBox> filterTextBoxes(std::vector<DetectedTextBox> boxes, int mapRows, int mapCols,
                                             int height, int width, int controlPointCount, int narrowSize);

}  // namespace vindral::ocr
