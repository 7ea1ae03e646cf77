#include "graph/image/Resize.h"

#include <cmath>

#include "graph/image/IntFit.h"

namespace vindral {

namespace {

/// Whether the side the library derives from a positive factor (rounded) fits an int; a factor that is not
/// positive or not a number is left for the library to refuse.
bool factorSideFits(int source, double factor) {
  int side;
  return !(factor > 0) || truncateToInt(std::round(source * factor), side);
}

}  // namespace

ResizeFault resizeTarget(int cols, int rows, const ResizeRule& rule, ResizeTarget& target) {
  const bool proportional = rule.equalProportion && (rule.mode == EqualProportionScale_Auto ||
                                                     rule.mode == EqualProportionScale_FixHeight ||
                                                     rule.mode == EqualProportionScale_FixWidth);
  if (!proportional) {
    if ((rule.width <= 0 || rule.height <= 0) &&
        (!factorSideFits(cols, rule.scaleFx) || !factorSideFits(rows, rule.scaleFy)))
      return ResizeFault::SideOutOfRange;
    target = {rule.width, rule.height, 1.0f};
    return ResizeFault::None;
  }

  const float w = static_cast<float>(cols);
  const float h = static_cast<float>(rows);
  const float sx = static_cast<float>(rule.width) / w;
  const float sy = static_cast<float>(rule.height) / h;
  // A cap of 0 or less caps nothing.
  const auto capped = [&](int side) {
    return rule.limitSize > 0 && rule.limitSize < side ? rule.limitSize : side;
  };
  int side = 0;
  switch (rule.mode) {
    case EqualProportionScale_Auto: {
      if (rule.width < 1 || rule.height < 1) return ResizeFault::AutoTargetBelowOne;
      // On a tie the height's scale is taken, either way.
      const bool bySx = rule.useMaxSideScale ? sy > sx : sx > sy;
      if (!truncateToInt(bySx ? h * sx : w * sy, side)) return ResizeFault::SideOutOfRange;
      if (side < 1) return ResizeFault::AutoSideBelowOne;
      target = bySx ? ResizeTarget{rule.width, side, sx} : ResizeTarget{side, rule.height, sy};
      return ResizeFault::None;
    }
    case EqualProportionScale_FixHeight:
      if (rule.height < 1) return ResizeFault::FixHeightTargetBelowOne;
      if (!truncateToInt(w * sy, side)) return ResizeFault::SideOutOfRange;
      if (side < 1) return ResizeFault::FixHeightSideBelowOne;
      target = {capped(side), rule.height, sy};
      return ResizeFault::None;
    default:
      if (rule.width < 1) return ResizeFault::FixWidthTargetBelowOne;
      if (!truncateToInt(h * sx, side)) return ResizeFault::SideOutOfRange;
      if (side < 1) return ResizeFault::FixWidthSideBelowOne;
      target = {rule.width, capped(side), sx};
      return ResizeFault::None;
  }
}

}  // namespace vindral
