// Joins image matrices into one, stacked top to bottom or side by side.
#include "graph/Node.h"
#include "vindral.h"

namespace vindral {

namespace {

enum ConcatMode : int {
  ConcatMode_Vertical = 0,    ///< top to bottom, in input order
  ConcatMode_Horizontal = 1,  ///< left to right, in input order
};

/// Joins the matrices named by all inputs. In: an image matrix per input name (taken). Out: the joined
/// matrix.
class ConcatNode final : public Node {
 public:
  bool init(const ConfigMap& config) override {
    return readParams(config, "CropNode node init param failed!!",
                      required("concatMode", m_concatMode, "CropNode node get mode failed!"));
  }

  int forwrad(DataStream& stream) override {
    MatVec images;
    for (const std::string& input : inputNames) {
      cv::Mat image;
      if (!stream.takeMat(input, image))
        return fail(Result_Failed, "ConcatNode pop input data failed![%s]", input);
      images.push_back(std::move(image));
    }
    if (m_concatMode != ConcatMode_Vertical && m_concatMode != ConcatMode_Horizontal)
      return Result_Failed;  // silent: as hosts have always been told
    const bool vertical = m_concatMode == ConcatMode_Vertical;
    for (const cv::Mat& image : images) {
      if (image.dims > 2 || image.type() != images.front().type())
        return fail(Result_Failed, "ConcatNode inputs differ in element type or are not two-dimensional!");
      if (vertical && image.cols != images.front().cols)
        return fail(Result_Failed, "ConcatNode inputs differ in width!");
      if (!vertical && image.rows != images.front().rows)
        return fail(Result_Failed, "ConcatNode inputs differ in height!");
    }
    cv::Mat joined;
    if (vertical)
      cv::vconcat(images, joined);
    else
      cv::hconcat(images, joined);
    return storeOutputs(stream, std::move(joined));
  }

  int getType() const override { return NodeType_ConcatNode; }

 private:
  int m_concatMode = 0;
};

const FactoryItem_Node<ConcatNode> concatNodeFactory(NodeType_ConcatNode);

}  // namespace

}  // namespace vindral
