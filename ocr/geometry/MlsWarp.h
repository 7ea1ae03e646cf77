// Moving-least-squares image deformation with similarity transforms, fitted on a coarse grid.
#pragma once

#include <vector>

#include <opencv2/core.hpp>

namespace vindral::ocr {

/// Bends an 8-bit image (any channel count) so that target point Q[i] shows what lies at source point P[i].
/// A backward map: each output pixel samples the source where the fitted transform carries it. The fit runs
/// once per vertex of a grid of step 100 and is interpolated between vertices. Never reads outside the
/// source.
class MlsWarp {
 public:
  /// `width` × `height` must be the source's size; P and Q have the same length.
  MlsWarp(const cv::Mat& source, std::vector<cv::Point2f> sourcePoints, std::vector<cv::Point2f> targetPoints,
          int width, int height);

  /// Fills the displacements at the grid vertices; nothing with fewer than two points.
  void computeDisplacements();
  /// The output: a copy of the source resampled through the interpolated displacements. The last row and
  /// column keep the source's pixels. An empty matrix when the source is not 8-bit, not `width` × `height`,
  /// or the point lists differ in length.
  cv::Mat render() const;
  /// computeDisplacements, then render; empty as render.
  cv::Mat warp();

  static constexpr int kGridStep = 100;

  const cv::Mat& displacementX() const { return m_dx; }
  const cv::Mat& displacementY() const { return m_dy; }

 private:
  bool usable() const;

  cv::Mat m_source;
  std::vector<cv::Point2f> m_p;
  std::vector<cv::Point2f> m_q;
  int m_width;
  int m_height;
  cv::Mat m_dx;  ///< output position to source position, filled at grid vertices
  cv::Mat m_dy;
};

}  // namespace vindral::ocr
