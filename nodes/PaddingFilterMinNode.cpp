#include "nodes/Conditions.h"
#include "nodes/Padding.h"
#include "nodes/PaddingNodeBase.h"

namespace vindral {

namespace {

/// Pads an image matrix to a fixed width and height, but lets an image through unpadded when it is larger
/// along a side declared dynamic. In: image. Out: image.
class PaddingFilterMinNode final : public PaddingNodeBase {
 public:
  bool init(const ConfigMap& config) override {
    return readParams(
        config, "Padding node init param failed!!",
        required("width", m_width, "Padding node get padding width failed!", nonZero),
        required("height", m_height, "Padding node get padding height failed!", nonZero),
        required("borderType", m_borderType, "Padding node get boder type failed!"),
        required("makeBorderType", m_placement, "Padding node get makeBoderType failed!"),
        optional("scalarArray", m_scalar, std::vector<double>{0, 0, 0, 0},
                 "Padding node get scalar array failed!", fourValues),
        optional("isDynamicHeight", m_dynamicHeight, false, "Padding node get isDynamicHeight failed!"),
        optional("isDynamicWidth", m_dynamicWidth, false, "Padding node get isDynamicWidth failed!"));
  }

  int getType() const override { return NodeType_PaddingFilterMinNode; }
};

const FactoryItem_Node<PaddingFilterMinNode> paddingFilterMinNodeFactory(NodeType_PaddingFilterMinNode);

}  // namespace

}  // namespace vindral
