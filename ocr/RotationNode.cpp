// Rotates a caller's image about its centre onto a canvas that holds all of it.
#include <algorithm>

#include "graph/Node.h"
#include "graph/image/RotatedCanvas.h"
#include "vindral.h"

namespace vindral {

namespace {

constexpr int kMaxChannels = 4;

/// The angle the node turns by: angles between the quarter turns fold onto the nearer upright direction.
float reducedAngle(float angle) {
  if (angle > 90 && angle < 180) return angle - 180;
  if (angle > 270 && angle < 360) return angle - 360;
  if (angle > 180 && angle < 270) return angle - 180;
  return angle;
}

/// In: the angle in degrees, counter-clockwise positive (taken), an InputData with an 8-bit image (read).
/// Out: the rotated image matrix.
class RotationNode final : public Node {
 public:
  bool init(const ConfigMap& config) override {
    return readParams(config, "Rotation node init param failed!!");
  }

  int forwrad(DataStream& stream) override {
    if (inputNames.size() < 2) return fail(Result_Failed, "Rotation node inputNames size < 2!");
    float angle = 0.0f;
    if (!stream.takeFloat(inputNames[0], angle))
      return fail(Result_Failed, "Rotation node pop input data failed!");
    InputData image;
    if (!stream.getInputData(inputNames[1], image))
      return fail(Result_Failed, "Rotation node get src image data failed!");
    if (image.width <= 0 || image.height <= 0)
      return fail(Result_Failed, "Rotation node src image height or width error!");
    if (image.channel < 1 || image.channel > kMaxChannels)
      return fail(Result_Failed, "Rotation node src image channel error!");
    const size_t rowBytes = static_cast<size_t>(image.width) * static_cast<size_t>(image.channel);
    const size_t stride = image.stride == 0 ? rowBytes : static_cast<size_t>(std::max(image.stride, 0));
    if (stride < rowBytes || !image.pData ||
        image.pData.size() < stride * static_cast<size_t>(image.height - 1) + rowBytes)
      return fail(Result_Failed, "Rotation node src image buffer is absent or too small!");

    const cv::Mat source(image.height, image.width, CV_8UC(image.channel), image.pData.data(), stride);
    const float applied = reducedAngle(angle);
    cv::Size canvas;
    if (!rotatedCanvasSize(image.width, image.height, applied, canvas))
      return fail(Result_Failed, "Rotation node angle gives no canvas!");
    return storeOutputs(stream, rotateOntoCanvas(source, applied, canvas));
  }

  int getType() const override { return NodeType_RotationNode; }
};

const FactoryItem_Node<RotationNode> factory(NodeType_RotationNode);

}  // namespace

}  // namespace vindral
