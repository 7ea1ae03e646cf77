/*
 * Bends an image by pulling target points to source points, fitting the deformation at sparse grid
 * vertices and interpolating it for the pixels between. The constructor starts with zero
 * displacements, the fit overwrites them at the vertices, and the renderer reads them back at the
 * corners of the cell it is drawing. Fit and renderer must therefore agree on where the vertices
 * lie, including the one on the far edge. Rendering without fitting first, or with too few points
 * to fit, leaves the zero displacements in place and reproduces the source.
 */
#include "ocr/geometry/MlsWarp.h"

#include <algorithm>
#include <cmath>

namespace vindral::ocr {

namespace {

/// The grid coordinates along one side: multiples of the step below `size`, then size − 1.
std::vector<int> gridCoordinates(int size) {
  // A side of 250 gives 0, 100, 200, 249, and one of 201 gives 0, 100, 200, since 200 is already
  // the last pixel. A side of 0 gives an empty list, so the size test must come before back().
  std::vector<int> coordinates;
  for (int v = 0; v < size; v += MlsWarp::kGridStep) coordinates.push_back(v);
  if (size > 0 && coordinates.back() != size - 1) coordinates.push_back(size - 1);
  return coordinates;
}

// The bounds are those of a sampling position: 0 up to the last column or row.
float clampNaN(float value, float high) {
  if (!(value >= 0.0f)) return 0.0f;  // NaN too
  return std::min(value, high);
}

}  // namespace

// The matrix is held by reference count, so the pixels stay shared with the caller's image.
// Negative sizes become 0 for the allocation only; the stored width and height keep the given
// values, and usable() then refuses them.
MlsWarp::MlsWarp(const cv::Mat& source, std::vector<cv::Point2f> sourcePoints,
                 std::vector<cv::Point2f> targetPoints, int width, int height)
    : m_source(source),
      m_p(std::move(sourcePoints)),
      m_q(std::move(targetPoints)),
      m_width(width),
      m_height(height),
      m_dx(cv::Mat::zeros(std::max(height, 0), std::max(width, 0), CV_32FC1)),
      m_dy(cv::Mat::zeros(std::max(height, 0), std::max(width, 0), CV_32FC1)) {}

void MlsWarp::computeDisplacements() {
  // This method can be called without usable(), so it pairs only as many points as both lists
  // have.
  const size_t n = std::min(m_p.size(), m_q.size());
  if (n < 2) return;
  // The fit runs in double: in float its rounding moves an undeformed pixel by a hair, and the sampler's
  // truncation then darkens it by one level.
  std::vector<double> w(n);
  for (const int xi : gridCoordinates(m_width)) {
    for (const int yi : gridCoordinates(m_height)) {
      const cv::Point2d v(xi, yi);
      cv::Point2d f(0.0, 0.0);
      // A vertex that sits on a target point has distance 0, which would make its weight infinite
      // below. It takes the matching source point directly, and with duplicate targets the first
      // one wins.
      const auto exact = std::find(m_q.begin(), m_q.begin() + static_cast<std::ptrdiff_t>(n),
                                   cv::Point2f(static_cast<float>(xi), static_cast<float>(yi)));
      if (exact != m_q.begin() + static_cast<std::ptrdiff_t>(n)) {
        f = m_p[static_cast<size_t>(exact - m_q.begin())];
      } else {
        double weightSum = 0.0;
        cv::Point2d qStar(0.0, 0.0), pStar(0.0, 0.0);
        for (size_t i = 0; i < n; ++i) {
          const cv::Point2d q = m_q[i], p = m_p[i];
          // Inverse squared distance: a target 10 pixels away weighs 0.01 and one 20 pixels away
          // 0.0025, so near points dominate the fit at this vertex.
          w[i] = 1.0 / ((v.y - q.y) * (v.y - q.y) + (v.x - q.x) * (v.x - q.x));
          weightSum += w[i];
          qStar += w[i] * q;
          pStar += w[i] * p;
        }
        qStar /= weightSum;
        pStar /= weightSum;
        // The weighted spread of the targets around their centroid. It scales the fit, and is 0
        // when they all coincide, which makes the divisions below yield a non-finite result.
        double mu = 0.0;
        for (size_t i = 0; i < n; ++i) {
          const cv::Point2d qHat = cv::Point2d(m_q[i]) - qStar;
          mu += w[i] * qHat.dot(qHat);
        }
        const cv::Point2d g = v - qStar;
        const cv::Point2d gPerp(-g.y, g.x);
        for (size_t i = 0; i < n; ++i) {
          // The source points need no centring here: the weighted qHat sum to zero, so subtracting
          // pStar from them would change nothing.
          const cv::Point2d qHat = cv::Point2d(m_q[i]) - qStar, p = m_p[i];
          const double a = g.dot(qHat), c = gPerp.dot(qHat);
          // Sums the rotation and uniform scale that best carry the targets to the sources,
          // applied to g. With targets (0,0) and (10,0) and sources (0,0) and (20,0), the vertex
          // (100,0) lands on (200,0) and stores a dx of 100.
          f.x += w[i] / mu * (a * p.x + c * p.y);
          f.y += w[i] / mu * (-c * p.x + a * p.y);
        }
        f += pStar;
        // Targets that all coincide leave no transform to fit: such a vertex does not move.
        if (!std::isfinite(f.x) || !std::isfinite(f.y)) f = v;
      }
      m_dx.at<float>(yi, xi) = static_cast<float>(f.x - v.x);
      m_dy.at<float>(yi, xi) = static_cast<float>(f.y - v.y);
    }
  }
}

bool MlsWarp::usable() const {
  // The renderer reads the source as bytes and indexes both it and the displacements by the same
  // width and height, so a differing depth or size would read the wrong memory.
  return m_source.depth() == CV_8U && m_source.dims == 2 && m_source.cols == m_width &&
         m_source.rows == m_height && m_p.size() == m_q.size();
}

cv::Mat MlsWarp::render() const {
  if (!usable()) return {};
  // A separate copy is needed because samples may come from pixels the loops have already passed.
  // It also supplies the last row and column, which no cell covers.
  cv::Mat output = m_source.clone();
  const int channels = m_source.channels();
  const float maxX = static_cast<float>(m_source.cols - 1), maxY = static_cast<float>(m_source.rows - 1);
  for (int d = 0; d < m_height; d += kGridStep) {
    const bool lastRow = d + kGridStep >= m_height;
    // The far corner must be a vertex that the fit has filled. For a height of 250 the last cell
    // runs from 200 to 249; for 201 it starts and ends at 200 and draws no row.
    const int d1 = lastRow ? m_height - 1 : d + kGridStep;
    const float cellHeight = static_cast<float>(lastRow ? m_height - d : kGridStep);
    for (int x0 = 0; x0 < m_width; x0 += kGridStep) {
      const bool lastColumn = x0 + kGridStep >= m_width;
      const int x1 = lastColumn ? m_width - 1 : x0 + kGridStep;
      const float cellWidth = static_cast<float>(lastColumn ? m_width - x0 : kGridStep);
      const float dx00 = m_dx.at<float>(d, x0), dx01 = m_dx.at<float>(d, x1);
      const float dx10 = m_dx.at<float>(d1, x0), dx11 = m_dx.at<float>(d1, x1);
      const float dy00 = m_dy.at<float>(d, x0), dy01 = m_dy.at<float>(d, x1);
      const float dy10 = m_dy.at<float>(d1, x0), dy11 = m_dy.at<float>(d1, x1);
      for (int row = d; row < d1; ++row) {
        const float t = static_cast<float>(row - d) / cellHeight;
        uchar* out = output.ptr<uchar>(row);
        for (int column = x0; column < x1; ++column) {
          const float u = static_cast<float>(column - x0) / cellWidth;
          // Bilinear blend of the four corner displacements, across the columns first and then
          // down the rows. Halfway between corners of 0 and 10 the displacement is 5.
          const float dx = ((1 - u) * dx00 + u * dx01) * (1 - t) + ((1 - u) * dx10 + u * dx11) * t;
          const float dy = ((1 - u) * dy00 + u * dy01) * (1 - t) + ((1 - u) * dy10 + u * dy11) * t;
          // Positions beyond an edge are pulled onto it, so the border pixels repeat there.
          const float sx = clampNaN(static_cast<float>(column) + dx, maxX);
          const float sy = clampNaN(static_cast<float>(row) + dy, maxY);
          // Adding 0.999 acts as a cheap round-up: 50.5 blends columns 50 and 51, while exactly 50
          // uses column 50 twice. At the last column the right neighbour is thus the column
          // itself.
          const int sx0 = static_cast<int>(sx), sx1 = static_cast<int>(sx + 0.999f);
          const int sy0 = static_cast<int>(sy), sy1 = static_cast<int>(sy + 0.999f);
          const float fx = sx - static_cast<float>(sx0), fy = sy - static_cast<float>(sy0);
          const ptrdiff_t left = static_cast<ptrdiff_t>(sx0) * channels;
          const ptrdiff_t right = static_cast<ptrdiff_t>(sx1) * channels;
          const uchar* top0 = m_source.ptr<uchar>(sy0) + left;
          const uchar* top1 = m_source.ptr<uchar>(sy0) + right;
          const uchar* bottom0 = m_source.ptr<uchar>(sy1) + left;
          const uchar* bottom1 = m_source.ptr<uchar>(sy1) + right;
          for (int c = 0; c < channels; ++c) {
            const auto at = [c](const uchar* pixel) { return static_cast<float>(pixel[c]); };
            const float value = (at(top0) * (1 - fx) + at(top1) * fx) * (1 - fy) +
                                (at(bottom0) * (1 - fx) + at(bottom1) * fx) * fy;
            // The cast truncates, so 127.9 becomes 127.
            out[column * channels + c] = static_cast<uchar>(std::clamp(value, 0.0f, 255.0f));
          }
        }
      }
    }
  }
  return output;
}

cv::Mat MlsWarp::warp() {
  // Checked before the fit so that a refused image costs no work; render() checks again because it
  // can be called on its own.
  if (!usable()) return {};
  computeDisplacements();
  return render();
}

}  // namespace vindral::ocr
