#include "nodes/PaddingNodeBase.h"

namespace vindral {

namespace {

/// Pads an image matrix to a fixed width and height; a larger image is refused. In: image. Out: image.
class PaddingNode final : public PaddingNodeBase {
 public:
  PaddingNode() : PaddingNodeBase(false) {}

  int getType() const override { return NodeType_PaddingNode; }
};

const FactoryItem_Node<PaddingNode> paddingNodeFactory(NodeType_PaddingNode);

}  // namespace

}  // namespace vindral
