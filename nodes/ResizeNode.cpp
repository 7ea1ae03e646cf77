#include "nodes/ResizeNodeBase.h"

namespace vindral {

namespace {

/// Resizes to a fixed size, by factors, or in proportion. In: image. Out: image. Publishes the scale.
class ResizeNode final : public ResizeNodeBase {
 public:
  ResizeNode() : ResizeNodeBase(false) {}

  int getType() const override { return NodeType_ResizeNode; }
};

const FactoryItem_Node<ResizeNode> resizeNodeFactory(NodeType_ResizeNode);

}  // namespace

}  // namespace vindral
