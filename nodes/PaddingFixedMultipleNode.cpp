/*
 * Enlarges an image by borders worked out from its own size, so the output size can change from
 * run to run. init reads the multiple, border type, placement and colour; forwrad then takes the
 * image from the stream, derives the four border widths, copies the image with them and stores the
 * result. init has to succeed first, because the colour list is empty until then.
 */
#include "graph/Conditions.h"
#include "graph/Node.h"
#include "nodes/Padding.h"
#include "vindral.h"

namespace vindral {

namespace {

/// Pads each side of an image matrix up to the next multiple of "fixedMultiple". In: image. Out: image.
class PaddingFixedMultipleNode final : public Node {
 public:
  bool init(const ConfigMap& config) override {
    return readParams(
        config, "PaddingDynamicDataNode node init param failed!!",
        required("fixedMultiple", m_multiple, "PaddingDynamicDataNode node get padding dataMultiple failed!",
                 nonZero),
        required("borderType", m_borderType, "PaddingDynamicDataNode node get boder type failed!"),
        required("makeBorderType", m_placement, "PaddingDynamicDataNode node get makeBoderType failed!"),
        optional("scalarArray", m_scalar, std::vector<double>{0, 0, 0, 0},
                 "PaddingDynamicDataNode node get scalar array failed!", fourValues));
  }

  int forwrad(DataStream& stream) override {
    if (inputNames.empty()) return fail(Result_Failed, "PaddingDynamicDataNode node inputNames size is 0!");
    cv::Mat image;
    if (!stream.takeMat(inputNames[0], image))
      return fail(Result_Failed, "PaddingDynamicDataNode node pop input data failed!");
    // A matrix of more than two dimensions reports -1 for rows and cols, so it is refused here
    // along with an empty one.
    if (image.rows < 1 || image.cols < 1)
      return fail(Result_InvalidInput, "PaddingDynamicDataNode node input size param error ,is 0!");

    Borders borders;
    if (!multipleBorders(image.rows, image.cols, m_multiple, m_placement, borders))
      return fail(Result_Failed, "PaddingDynamicDataNode node padding size is out of range!");
    cv::Mat padded;
    // forwrad does not check the border type itself, so a code OpenCV rejects surfaces as an
    // exception, which becomes a result code here.
    try {
      copyWithBorder(image, padded, borders, m_borderType, m_scalar);
    } catch (const cv::Exception& e) {
      return fail(Result_Failed, "OpenCV exception caught: %s", e.what());
    }
    return storeOutputs(stream, std::move(padded));
  }

  int getType() const override { return NodeType_PaddingFixedMultipleNode; }

 private:
  int m_multiple = 1;
  int m_borderType = 0;
  int m_placement = 0;
  std::vector<double> m_scalar;
};

const FactoryItem_Node<PaddingFixedMultipleNode> paddingFixedMultipleNodeFactory(
    NodeType_PaddingFixedMultipleNode);

}  // namespace

}  // namespace vindral
