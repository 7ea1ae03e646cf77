// Conditions that node keys put on a value their getter accepted.
#pragma once

#include <string>
#include <vector>

#include <json/json.h>

namespace vindral {

/// An int other than 0.
inline bool nonZero(int value) {
  return value != 0;
}
/// Exactly four numbers: a colour, a constant, the sides or the corner and size of a rectangle.
template <class T>
bool fourValues(const std::vector<T>& values) {
  return values.size() == 4;
}
/// A JSON array; read as a JSON value, which no getter refuses, a key needs this to be a list.
inline bool isArray(const Json::Value& value) {
  return value.isArray();
}
/// A string that is not empty.
inline bool notEmpty(const std::string& value) {
  return !value.empty();
}

}  // namespace vindral
