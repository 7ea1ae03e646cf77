#include "nodes/ResizeNodeBase.h"

namespace vindral {

namespace {

/// A resize whose fit by one fixed side caps the other side at "scaleLimitSize". In: image. Out: image.
/// Publishes the scale.
class ResizeLimitSizeNode final : public ResizeNodeBase {
 public:
  ResizeLimitSizeNode() : ResizeNodeBase(true) {}

  bool init(const ConfigMap& config) override {
    return readParams(
               config, "Resize node init param failed!!",
               required("width", m_rule.width, "Resize node get resize width failed!"),
               required("height", m_rule.height, "Resize node get resize height failed!"),
               required("equalProportion", m_rule.equalProportion, "Resize node get equalProportion failed!"),
               optional("equalProportionScaleMode", m_rule.mode, 0,
                        "Resize node get equalProportionScaleMode failed!"),
               optional("isIgnoreSmallImg", m_ignoreSmall, false, "Resize node get isIgnoreSmallImg failed!"),
               optional("isUseMaxSideScale", m_rule.useMaxSideScale, true,
                        "Resize node get isUseMaxSideScale failed!"),
               optional("scaleFx", m_rule.scaleFx, 0, "Resize node get scaleFx failed!"),
               optional("scaleFy", m_rule.scaleFy, 0, "Resize node get scaleFy failed!"),
               optional("interpolationFlag", m_interpolation, 1, "Resize node get resize tfFlag failed!"),
               optional("scaleLimitSize", m_rule.limitSize, 0, "Resize node get scale limit failed!"),
               optional("runtimeResizescale", m_runParamName, "",
                        "Resize node get resize runtimescale failed!")) &&
           (sizeRequested() ||
            initFailed("Resize node resizeHeight, resizeWidth, scaleFx or scaleFy equal to 0!"));
  }

  int getType() const override { return NodeType_ResizeLimitSizeNode; }
};

const FactoryItem_Node<ResizeLimitSizeNode> resizeLimitSizeNodeFactory(NodeType_ResizeLimitSizeNode);

}  // namespace

}  // namespace vindral
