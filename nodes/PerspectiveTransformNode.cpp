// Straightens a quadrilateral region of an image into an upright rectangle.
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "graph/Conditions.h"
#include "graph/Node.h"
#include "graph/image/IntFit.h"
#include "vindral.h"

namespace vindral {

namespace {

constexpr size_t kCornerValues = 8;

double edgeLength(float x0, float y0, float x1, float y1) {
  const double dx = x1 - x0;  // differences in single precision, the rest in double
  const double dy = y1 - y0;
  return std::sqrt(dx * dx + dy * dy);
}

/// Warps the quadrilateral of four corners into a rectangle sized by its longer edges, and publishes the
/// perspective matrix as a run parameter.
/// In: FloatVec x0, y0 .. x3, y3 (top-left, top-right, bottom-right, bottom-left; taken), image matrix
/// (taken). Out: the warped matrix. Run parameter out: the 3 × 3 matrix of doubles under
/// "runtimePerspectiveMatrix".
class PerspectiveTransformNode final : public Node {
 public:
  bool init(const ConfigMap& config) override {
    return readParams(
        config, "PerspectiveTransform node init param failed!!",
        optional("interpolationFlag", m_flags, 1, "PerspectiveTransform node get perspTfFlag failed!"),
        optional("borderType", m_borderType, 0, "PerspectiveTransform node get boderType failed!"),
        optional("decomp", m_decomp, 0, "PerspectiveTransform node get decomp failed!"),
        optional("scalarArray", m_borderValue, std::vector<double>{0, 0, 0, 0},
                 "PerspectiveTransform node get scalarArray failed!", fourValues),
        optional("runtimePerspectiveMatrix", m_runParamName, "",
                 "PerspectiveTransform node get resize runtimescale failed!"));
  }

  int forwrad(DataStream& stream) override {
    if (inputNames.size() < 2) return fail(Result_Failed, "PerspectiveTransform node inputNames size < 2!");
    FloatVec corners;
    if (!stream.take(inputNames[0], corners))
      return fail(Result_Failed, "PerspectiveTransform node pop pData failed!");
    cv::Mat image;
    if (!stream.takeMat(inputNames[1], image))
      return fail(Result_Failed, "PerspectiveTransform node pop input data failed!");
    if (corners.size() < kCornerValues)
      return fail(Result_Failed, "PerspectiveTransform pData size is less than 8!");
    if (image.empty() || image.dims > 2)
      return fail(Result_Failed, "PerspectiveTransform node input image is empty or not two-dimensional!");
    for (size_t i = 0; i < kCornerValues; ++i)
      if (!std::isfinite(corners[i]))
        return fail(Result_Failed, "PerspectiveTransform node corner is not finite!");

    const float x0 = corners[0], y0 = corners[1], x1 = corners[2], y1 = corners[3];
    const float x2 = corners[4], y2 = corners[5], x3 = corners[6], y3 = corners[7];
    const double width = std::max(edgeLength(x0, y0, x1, y1), edgeLength(x3, y3, x2, y2));
    const double height = std::max(edgeLength(x1, y1, x2, y2), edgeLength(x0, y0, x3, y3));
    int outWidth = 0;
    int outHeight = 0;
    if (!truncateToInt(width, outWidth) || !truncateToInt(height, outHeight))
      return fail(Result_Failed, "PerspectiveTransform node output size does not fit an int!");
    if (outWidth == 0 || outHeight == 0) {
      // A side under one pixel: the mean extent along each axis instead.
      int spanX = 0;
      int spanY = 0;
      if (!truncateToInt((x1 - x0) + (x2 - x3), spanX) || !truncateToInt((y3 - y0) + (y2 - y1), spanY))
        return fail(Result_Failed, "PerspectiveTransform node output size does not fit an int!");
      outWidth = spanX / 2;
      outHeight = spanY / 2;
    }
    if (outWidth < 1 || outHeight < 1)
      return fail(Result_Failed, "PerspectiveTransform node output side is below 1!");

    const float w = static_cast<float>(outWidth);
    const float h = static_cast<float>(outHeight);
    const cv::Point2f source[] = {{x0, y0}, {x3, y3}, {x2, y2}, {x1, y1}};
    const cv::Point2f target[] = {{0, 0}, {0, h}, {w, h}, {w, 0}};
    cv::Mat matrix = cv::getPerspectiveTransform(source, target, m_decomp);
    const double determinant = cv::determinant(matrix);
    if (!std::isfinite(determinant) || determinant == 0.0 || !cv::checkRange(matrix))
      return fail(Result_Failed, "PerspectiveTransform node perspective matrix is singular!");
    m_matrix = std::move(matrix);

    // Zero-filled first: a transparent border leaves unmapped pixels as they are.
    cv::Mat warped = cv::Mat::zeros(outHeight, outWidth, image.type());
    const cv::Scalar borderValue(m_borderValue[0], m_borderValue[1], m_borderValue[2], m_borderValue[3]);
    cv::warpPerspective(image, warped, m_matrix, warped.size(), m_flags, m_borderType, borderValue);
    return storeOutputs(stream, std::move(warped));
  }

  int getType() const override { return NodeType_PerspectiveTransformNode; }

  int publishRunParams(DataStream& runParams) override {
    return publishRunParam(runParams, m_runParamName, m_matrix);
  }

 private:
  int m_flags = 1;
  int m_borderType = 0;
  int m_decomp = 0;
  cv::Mat m_matrix;
  std::vector<double> m_borderValue;
  std::string m_runParamName;
};

const FactoryItem_Node<PerspectiveTransformNode> perspectiveTransformNodeFactory(
    NodeType_PerspectiveTransformNode);

}  // namespace

}  // namespace vindral
