// Bringing sizes worked in floating point back to ints without a silent wrap.
#pragma once

#include <cmath>
#include <limits>

namespace vindral {

/// `value` truncated toward zero, when it is finite and the result fits an int; otherwise false and `out`
/// stays as it was.
inline bool truncateToInt(double value, int& out) {
  const double truncated = std::trunc(value);
  if (!std::isfinite(truncated) || truncated < static_cast<double>(std::numeric_limits<int>::min()) ||
      truncated > static_cast<double>(std::numeric_limits<int>::max()))
    return false;
  out = static_cast<int>(truncated);
  return true;
}

}  // namespace vindral
