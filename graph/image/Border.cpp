#include "graph/image/Border.h"

#include <cstdint>
#include <limits>

namespace vindral {

namespace {

constexpr int64_t kIntMin = std::numeric_limits<int>::min();
constexpr int64_t kIntMax = std::numeric_limits<int>::max();

struct Split {
  int64_t before = 0;
  int64_t after = 0;
};

Split split(int64_t total, int placement) {
  switch (placement) {
    case BorderPlacement_Centre:
      return {total / 2, total - total / 2};
    case BorderPlacement_After:
      return {0, total};
    case BorderPlacement_Before:
      return {total, 0};
    default:
      return {};
  }
}

bool fits(int64_t value) {
  return value >= kIntMin && value <= kIntMax;
}

}  // namespace

Borders placeBorders(int rows, int cols, int placement) {
  const Split vertical = split(rows, placement);
  const Split horizontal = split(cols, placement);
  return {static_cast<int>(vertical.before), static_cast<int>(vertical.after),
          static_cast<int>(horizontal.before), static_cast<int>(horizontal.after)};
}

bool multipleBorders(int rows, int cols, int multiple, int placement, Borders& borders) {
  if (multiple == 0) return false;
  const int64_t m = multiple;
  const int64_t rowRest = rows % m;
  const int64_t colRest = cols % m;
  const int64_t padRows = rowRest == 0 ? 0 : m - rowRest;
  const int64_t padCols = colRest == 0 ? 0 : m - colRest;
  if (!fits(padRows) || !fits(padCols) || !fits(rows + padRows) || !fits(cols + padCols)) return false;
  const Split vertical = split(padRows, placement);
  const Split horizontal = split(padCols, placement);
  borders = {static_cast<int>(vertical.before), static_cast<int>(vertical.after),
             static_cast<int>(horizontal.before), static_cast<int>(horizontal.after)};
  return true;
}

}  // namespace vindral
