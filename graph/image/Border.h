// Where the rows and columns of a padding go.
#pragma once

namespace vindral {

/// Where padding is placed.
enum BorderPlacement : int {
  BorderPlacement_Centre = 0,  ///< halves, the odd one below and to the right
  BorderPlacement_After = 1,   ///< all below and to the right
  BorderPlacement_Before = 2,  ///< all above and to the left
};

struct Borders {
  int top = 0;
  int bottom = 0;
  int left = 0;
  int right = 0;
};

/// The borders for `rows` padding rows and `cols` padding columns; a placement outside the enumeration pads
/// nothing.
Borders placeBorders(int rows, int cols, int placement);

/// The borders that pad an image of `rows` × `cols` up to the next multiples of `multiple` (a side that
/// already is one gets none). Worked in 64 bits: false, with `borders` unwritten, when a border or a padded
/// side does not fit an int. A negative multiple gives negative borders, which the image library refuses.
bool multipleBorders(int rows, int cols, int multiple, int placement, Borders& borders);

}  // namespace vindral
