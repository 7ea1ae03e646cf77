// What PaddingNode and PaddingFilterMinNode share: padding to a fixed size.
#pragma once

#include "graph/Node.h"

namespace vindral {

/// Pads an image matrix to a fixed width and height. In: image. Out: image.
class PaddingNodeBase : public Node {
 public:
  bool init(const ConfigMap& config) override;
  int forwrad(DataStream& stream) override;

 protected:
  /// `filterMin`: the variant that reads the two dynamic-side flags.
  explicit PaddingNodeBase(bool filterMin) : m_filterMin(filterMin) {}

 private:
  const bool m_filterMin;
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
