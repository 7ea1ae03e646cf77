// What PaddingNode and PaddingFilterMinNode share: padding to a fixed size.
#pragma once

#include "graph/Node.h"

namespace vindral {

/// Pads an image matrix to a fixed width and height. In: image. Out: image.
class PaddingNodeBase : public Node {
 public:
  int forwrad(DataStream& stream) override;

 protected:
  int m_width = 0;
  int m_height = 0;
  int m_borderType = 0;
  int m_placement = 0;
  /// An image larger than the target along a dynamic side passes through unpadded.
  bool m_dynamicWidth = false;
  bool m_dynamicHeight = false;
  std::vector<double> m_scalar;
};

}  // namespace vindral
