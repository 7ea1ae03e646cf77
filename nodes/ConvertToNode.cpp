#include "graph/NewHandler.h"
#include "graph/Node.h"
#include "vindral.h"

namespace vindral {

namespace {

/// Converts the element type: each element becomes element × alpha + beta, saturated, where alpha may be
/// 1 / the largest element. In: image. Out: image.
class ConvertToNode final : public Node {
 public:
  bool init(const ConfigMap& config) override {
    return readParams(config, "ConvertTo node init param failed!!",
                      required("rtype", m_type, "ConvertTo node get rType failed!"),
                      required("beta", m_beta, "ConvertTo node get beta failed!"),
                      required("alpha", m_alpha, "ConvertTo node get alpha failed!"),
                      optional("useMaxPixelScale", m_useMaxPixelScale, false,
                               "ConvertTo node get useMaxPixelScale failed!"));
  }

  int forwrad(DataStream& stream) override {
    if (inputNames.empty()) return fail(Result_Failed, "ConvertTo node inputNames size is 0!");
    cv::Mat image;
    if (!stream.takeMat(inputNames[0], image))
      return fail(Result_Failed, "ConvertTo node pop input data failed!");

    double factor = m_alpha;
    if (m_useMaxPixelScale) {
      double largest = 0;
      // Over every channel at once; locations cannot be asked for then.
      cv::minMaxIdx(image, nullptr, &largest);
      if (largest == 0) return fail(Result_Failed, "ConvertTo node maxPixel equal to 0!");
      factor = 1.0 / largest;
    }
    // Always into a new matrix: another entry of the stream may share the source's pixels.
    cv::Mat converted;
    try {
      const NoNewHandlerScope noNewHandler;
      image.convertTo(converted, m_type, factor, m_beta);
    } catch (const cv::Exception& e) {
      return fail(Result_Failed, "OpenCV exception caught: %s", e.what());
    }
    return storeOutputs(stream, std::move(converted));
  }

  int getType() const override { return NodeType_ConvertToNode; }

 private:
  bool m_useMaxPixelScale = false;
  int m_type = 0;
  double m_beta = 0;
  double m_alpha = 0;
};

const FactoryItem_Node<ConvertToNode> convertToNodeFactory(NodeType_ConvertToNode);

}  // namespace

}  // namespace vindral
