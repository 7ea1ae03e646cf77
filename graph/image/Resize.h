// The target size of a resize to a model's input: a fixed size, the image library's scale factors, or a
// proportional fit.
#pragma once

namespace vindral {

/// How a proportional fit picks its scale.
enum EqualProportionScale : int {
  EqualProportionScale_Auto = 0,       ///< fit inside or cover width × height, by the max-side flag
  EqualProportionScale_FixHeight = 1,  ///< the height is the target's, the width follows
  EqualProportionScale_FixWidth = 2,   ///< the width is the target's, the height follows
};

struct ResizeRule {
  int width = 0;
  int height = 0;
  bool equalProportion = false;
  int mode = EqualProportionScale_Auto;
  bool useMaxSideScale = true;  ///< mode Auto: true fits inside with the smaller scale, false covers
  int limitSize = 0;            ///< modes FixHeight and FixWidth: cap on the computed side; 0 or less: none
  double scaleFx = 0;           ///< the library's factors, used when a side of the target is not positive
  double scaleFy = 0;
};

struct ResizeTarget {
  int width = 0;  ///< 0 or less together with `height`: the library derives the size from the factors
  int height = 0;
  float scale = 1.0f;  ///< the factor applied to the source's sides; 1 outside the proportional fit
};

enum class ResizeFault {
  None,
  AutoTargetBelowOne,       ///< mode Auto with a target side below 1
  AutoSideBelowOne,         ///< mode Auto computed a side below 1
  FixHeightTargetBelowOne,  ///< mode FixHeight with a target height below 1
  FixHeightSideBelowOne,
  FixWidthTargetBelowOne,
  FixWidthSideBelowOne,
  SideOutOfRange,  ///< a computed side (or one the factors give) is not finite or does not fit an int
};

/// The target for a source of `cols` × `rows` (both at least 1). Scales and products are single-precision
/// floats, as the fit has always been computed, and a computed side is truncated toward zero; a side is
/// checked to fit an int before it is cast. On a fault `target` is not written.
ResizeFault resizeTarget(int cols, int rows, const ResizeRule& rule, ResizeTarget& target);

}  // namespace vindral
