// The border call of the padding nodes.
#pragma once

#include <vector>

#include <opencv2/core.hpp>

#include "graph/image/Border.h"

namespace vindral {

/// Copies `source` into `padded` with the borders, of `borderType` (the image library's code) in the colour
/// `value` (four doubles). The new-handler is suspended around the call. A view gets the configured border,
/// never its parent's pixels. The image library's exception escapes, with the handler restored.
void copyWithBorder(const cv::Mat& source, cv::Mat& padded, const Borders& borders, int borderType,
                    const std::vector<double>& value);

}  // namespace vindral
