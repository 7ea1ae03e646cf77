// Turns an image by an angle from the stream onto a canvas that holds all of it.
#include "graph/Node.h"
#include "graph/image/RotatedCanvas.h"
#include "vindral.h"

namespace vindral {

namespace {

/// Turns the image clockwise by the angle (counter-clockwise with "isClockWise" false).
/// In: float angle in degrees (taken), image matrix (taken). Out: the turned matrix on its enlarged canvas.
class RotateMatNode final : public Node {
 public:
  bool init(const ConfigMap& config) override {
    return readParams(config, "RotateMat node init param failed!!",
                      optional("isClockWise", m_clockwise, true, "RotateMat node get isClockWise failed!"));
  }

  int forwrad(DataStream& stream) override {
    if (inputNames.size() < 2) return fail(Result_Failed, "RotateMat node inputNames size < 2!");
    float angle = 0;
    if (!stream.takeFloat(inputNames[0], angle))
      return fail(Result_Failed, "RotateMat node pop input data failed!");
    cv::Mat image;
    if (!stream.takeMat(inputNames[1], image))
      return fail(Result_Failed, "RotateMat node pop input data failed!");
    if (image.cols < 0 || image.rows < 0)
      return fail(Result_Failed, "RotateMat node src image height or width error!");
    if (image.cols == 0 || image.rows == 0)
      return fail(Result_Failed, "RotateMat node pop input data failed!");
    // The library turns counter-clockwise for positive angles.
    if (m_clockwise) angle = -angle;
    cv::Size canvas;
    if (!rotatedCanvasSize(image.cols, image.rows, angle, canvas))
      return fail(Result_Failed, "RotateMat node angle is not finite or the canvas does not fit an int!");
    return storeOutputs(stream, rotateOntoCanvas(image, angle, canvas));
  }

  int getType() const override { return NodeType_RotateMatNode; }

 private:
  bool m_clockwise = true;
};

const FactoryItem_Node<RotateMatNode> rotateMatNodeFactory(NodeType_RotateMatNode);

}  // namespace

}  // namespace vindral
