// The canvas that holds a whole image rotated about its centre, shared by the rotation nodes.
#pragma once

#include <opencv2/core.hpp>

namespace vindral {

/// The affine matrix (2 × 3, doubles) and the canvas size that rotate a `width` × `height` image by
/// `degrees` (counter-clockwise positive) about (width / 2, height / 2), both integer quotients, with the
/// rotated image centred on a canvas of ceil(w·|cos| + h·|sin|) × ceil(w·|sin| + h·|cos|).
struct RotatedCanvas {
  cv::Mat matrix;
  cv::Size size;
};

RotatedCanvas rotatedCanvas(int width, int height, float degrees);

}  // namespace vindral
