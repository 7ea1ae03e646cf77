/*
 * Passes border widths, type and colour to OpenCV's border copy; four colour values are read by
 * index without a length check, so callers must supply them.
 */
#include "nodes/Padding.h"

#include <opencv2/core.hpp>

#include "graph/NewHandler.h"

namespace vindral {

void copyWithBorder(const cv::Mat& source, cv::Mat& padded, const Borders& borders, int borderType,
                    const std::vector<double>& value) {
  const NoNewHandlerScope noNewHandler;
  cv::copyMakeBorder(source, padded, borders.top, borders.bottom, borders.left, borders.right,
                     borderType | cv::BORDER_ISOLATED, cv::Scalar(value[0], value[1], value[2], value[3]));
}

}  // namespace vindral
