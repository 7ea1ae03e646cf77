// Binarises or clips an image with one threshold.
#include <opencv2/imgproc.hpp>

#include "graph/Node.h"
#include "vindral.h"

namespace vindral {

namespace {

/// Applies the image library's threshold in place: every matrix sharing the pixels sees the change, which
/// configurations may rely on. In: image matrix (taken). Out: the same matrix.
class ThresholdNode final : public Node {
 public:
  bool init(const ConfigMap& config) override {
    return readParams(config, "Threshold node init param failed!!",
                      required("thresh", m_thresh, "Threshold node get thresh failed!"),
                      required("maxValue", m_maxValue, "Threshold node get max value failed!"),
                      optional("thresholdType", m_thresholdType, 0, "Threshold node get type failed!"));
  }

  int forwrad(DataStream& stream) override {
    if (inputNames.empty()) return fail(Result_Failed, "Threshold node inputNames size < 1!");
    cv::Mat image;
    if (!stream.takeMat(inputNames[0], image))
      return fail(Result_Failed, "Threshold node pop input data failed!");
    cv::threshold(image, image, m_thresh, static_cast<double>(m_maxValue), m_thresholdType);
    return storeOutputs(stream, std::move(image));
  }

  int getType() const override { return NodeType_ThresholdNode; }

 private:
  double m_thresh = 0;
  int m_maxValue = 0;
  int m_thresholdType = 0;
};

const FactoryItem_Node<ThresholdNode> thresholdNodeFactory(NodeType_ThresholdNode);

}  // namespace

}  // namespace vindral
