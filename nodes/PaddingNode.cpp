#include "nodes/Conditions.h"
#include "nodes/Padding.h"
#include "nodes/PaddingNodeBase.h"

namespace vindral {

namespace {

/// Pads an image matrix to a fixed width and height; a larger image is refused. In: image. Out: image.
class PaddingNode final : public PaddingNodeBase {
 public:
  bool init(const ConfigMap& config) override {
    return readParams(config, "Padding node init param failed!!",
                      required("width", m_width, "Padding node get padding width failed!", nonZero),
                      required("height", m_height, "Padding node get padding height failed!", nonZero),
                      required("borderType", m_borderType, "Padding node get boder type failed!"),
                      required("makeBorderType", m_placement, "Padding node get makeBoderType failed!"),
                      optional("scalarArray", m_scalar, std::vector<double>{0, 0, 0, 0},
                               "Padding node get scalar array failed!", fourValues));
  }

  int getType() const override { return NodeType_PaddingNode; }
};

const FactoryItem_Node<PaddingNode> paddingNodeFactory(NodeType_PaddingNode);

}  // namespace

}  // namespace vindral
