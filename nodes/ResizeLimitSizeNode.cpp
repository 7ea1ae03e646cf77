#include "nodes/ResizeNodeBase.h"

namespace vindral {

namespace {

/// A resize whose fit by one fixed side caps the other side at "scaleLimitSize". In: image. Out: image.
/// Publishes the scale.
class ResizeLimitSizeNode final : public ResizeNodeBase {
 public:
  ResizeLimitSizeNode() : ResizeNodeBase(true) {}

  int getType() const override { return NodeType_ResizeLimitSizeNode; }
};

const FactoryItem_Node<ResizeLimitSizeNode> resizeLimitSizeNodeFactory(NodeType_ResizeLimitSizeNode);

}  // namespace

}  // namespace vindral
