// Conditions that node keys put on a value their getter accepted.
#pragma once

#include <string>
#include <vector>

namespace vindral {

/// An int other than 0.
inline bool nonZero(const int& value) {
  return value != 0;
}
/// Exactly the four numbers of a colour or a constant.
inline bool fourValues(const std::vector<double>& values) {
  return values.size() == 4;
}
/// A string that is not empty.
inline bool notEmpty(const std::string& value) {
  return !value.empty();
}

}  // namespace vindral
