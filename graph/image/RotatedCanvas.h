// Turning an image onto a canvas large enough to hold all of it.
#pragma once

#include <opencv2/core.hpp>

namespace vindral {

/// The canvas that holds a `width` × `height` image turned by `degrees`: ceil(w·|cos r| + h·|sin r|) columns
/// and ceil(w·|sin r| + h·|cos r|) rows, worked in double precision with r = degrees × π / 180. False, with
/// `canvas` unwritten, when the angle is not finite or a side does not fit an int.
bool rotatedCanvasSize(int width, int height, double degrees, cv::Size& canvas);

/// `source` turned by `degrees` (counter-clockwise for positive angles, as the image library's rotation
/// matrix) about (cols / 2, rows / 2), both halves integer divisions, and centred on `canvas`; bilinear
/// interpolation, uncovered pixels 0. A new matrix: `source` is not changed.
cv::Mat rotateOntoCanvas(const cv::Mat& source, double degrees, cv::Size canvas);

}  // namespace vindral
