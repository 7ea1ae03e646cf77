#include "nodes/PaddingNodeBase.h"

namespace vindral {

namespace {

/// Pads an image matrix to a fixed width and height, but lets an image through unpadded when it is larger
/// along a side declared dynamic. In: image. Out: image.
class PaddingFilterMinNode final : public PaddingNodeBase {
 public:
  PaddingFilterMinNode() : PaddingNodeBase(true) {}

  int getType() const override { return NodeType_PaddingFilterMinNode; }
};

const FactoryItem_Node<PaddingFilterMinNode> paddingFilterMinNodeFactory(NodeType_PaddingFilterMinNode);

}  // namespace

}  // namespace vindral
