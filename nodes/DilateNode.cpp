// Dilates an image with a structuring element.
#include <opencv2/imgproc.hpp>

#include "graph/Node.h"
#include "vindral.h"

namespace vindral {

namespace {

/// Dilates into a new matrix, so that pixels another stream entry still holds stay as they were.
/// In: image matrix (taken). Out: the dilated matrix.
class DilateNode final : public Node {
 public:
  bool init(const ConfigMap& config) override {
    return readParams(config, "Dilate node init param failed!!",
                      required("shapeType", m_shapeType, "Dilate node get shape failed!"),
                      required("kWidth", m_kWidth, "Dilate node get ksize width value failed!"),
                      required("kHeight", m_kHeight, "Dilate node get ksize height failed!"),
                      optional("anchorX", m_anchorX, -1, "Dilate node get anchorX failed!"),
                      optional("anchorY", m_anchorY, -1, "Dilate node get anchorY failed!"));
  }

  int forwrad(DataStream& stream) override {
    if (inputNames.empty()) return fail(Result_Failed, "Dilate node inputNames size is 0!");
    cv::Mat image;
    if (!stream.takeMat(inputNames[0], image))
      return fail(Result_Failed, "Dilate node pop input data failed!");
    const cv::Mat element = cv::getStructuringElement(m_shapeType, cv::Size(m_kWidth, m_kHeight),
                                                      cv::Point(m_anchorX, m_anchorY));
    cv::Mat dilated;
    cv::dilate(image, dilated, element);
    return storeOutputs(stream, std::move(dilated));
  }

  int getType() const override { return NodeType_DilateNode; }

 private:
  int m_shapeType = 0;
  int m_kWidth = 0;
  int m_kHeight = 0;
  int m_anchorX = -1;
  int m_anchorY = -1;
};

const FactoryItem_Node<DilateNode> dilateNodeFactory(NodeType_DilateNode);

}  // namespace

}  // namespace vindral
