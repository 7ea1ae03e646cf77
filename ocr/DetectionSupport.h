// What the three text-detection nodes share: checks on the map and the padding, and the box list they store.
#pragma once

#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "graph/Report.h"
#include "graph/VarValue.h"
#include "ocr/geometry/BoxExtraction.h"

namespace vindral::ocr {

/// The widest expansion factor a configuration may ask for; typical models use 1.5 to 2.
inline constexpr float kMaxUnclipRatio = 10.0f;
/// The side that OcrBoxDetectPostNode's model input is scaled and padded to.
inline constexpr float kSquareInputSide = 960.0f;
/// The control points per edge of a curved line.
inline constexpr int kControlPointCount = 11;

/// Whether `ratio` is a finite expansion factor in [0, kMaxUnclipRatio].
bool usableUnclipRatio(float ratio);

/// A non-empty single-channel 32-bit float matrix.
bool isProbabilityMap(const cv::Mat& map);

/// The map's top-left sub-matrix without `paddingRows` rows and `paddingColumns` columns, which may leave
/// nothing; false when a padding is negative or more than the map holds.
bool unpaddedRegion(const cv::Mat& map, int paddingRows, int paddingColumns, cv::Mat& region);

/// Why detectTextBoxes found nothing to return.
enum class DetectionFailure { None, NotAMap, PaddingMisfit, SizeOutOfRange, LibraryError };

struct Detection {
  DetectionFailure failure = DetectionFailure::None;
  std::string error;  ///< the exception's text for LibraryError
  BoxList boxes;
};

/// What a detection node reports for each failure of detectTextBoxes; the node writes the messages.
struct DetectionSites {
  Site notAMap;
  Site paddingMisfit;
  Site sizeOutOfRange;
  Site libraryError;  ///< formats the exception's text
};

/// The site of `failure`, which is not None.
Site detectionSite(DetectionFailure failure, const DetectionSites& sites);

/// The steps of the detection nodes after the inputs: the map without its padding, resized to the source
/// size divided by `scale`, extracted in `width` × `height` source pixels, listed in reverse order. A
/// quotient of 0 or less gives no outline. Memory running out is the only exception that leaves it.
Detection detectTextBoxes(const cv::Mat& map, int paddingRows, int paddingColumns, float scale, int height,
                          int width, const ExtractionParams& params, bool widen);

/// The outlines as a box list, each point (x, y). With `widen`, the first and the last point of every outline
/// move 5 pixels to the left, not below 0.
BoxList toBoxList(const std::vector<DetectedTextBox>& boxes, bool widen);

}  // namespace vindral::ocr
