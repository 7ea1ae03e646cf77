// The named values of a graph.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "graph/VarValue.h"

namespace vindral {

/// A map from value name to value, ordered byte-wise by name; that order is the order in which outputs are
/// listed. Not synchronised: one graph, one thread.
class DataStream {
 public:
  using Map = std::map<std::string, VarValue, std::less<>>;

  DataStream() = default;
  DataStream(const DataStream&) = delete;
  DataStream& operator=(const DataStream&) = delete;
  virtual ~DataStream() = default;

  /// The value under `name`, inserted as a default value when absent.
  VarValue& operator[](std::string_view name);
  /// Removes the value; 0 or 1.
  size_t erase(std::string_view name);
  /// The value's kind, VarType_None when absent.
  VarType getType(std::string_view name) const;
  /// The value under `name`, or null.
  const VarValue* find(std::string_view name) const;
  VarValue* find(std::string_view name);

  /// Copies the payload out and leaves the value; false when absent or of another kind.
  template <class T>
  bool get(std::string_view name, T& out) const {
    const VarValue* value = find(name);
    return value && value->get(out);
  }
  /// Moves the payload out and erases the value; false when absent or of another kind, and the value stays.
  template <class T>
  bool take(std::string_view name, T& out) {
    const auto it = m_values.find(name);
    if (it == m_values.end() || !std::move(it->second).get(out)) return false;
    m_values.erase(it);
    return true;
  }
  /// Inserts or replaces the value under `name` with a fresh value holding `payload`.
  template <class T>
  void set(std::string_view name, T payload) {
    VarValue value;
    value.set(std::move(payload));
    (*this)[name] = std::move(value);
  }

  bool getMat(std::string_view name, cv::Mat& out) const { return get(name, out); }
  bool getInputData(std::string_view name, InputData& out) const { return get(name, out); }
  bool getFloatTwoDimVec(std::string_view name, FloatTwoDimVec& out) const { return get(name, out); }
  bool takeMat(std::string_view name, cv::Mat& out) { return take(name, out); }
  bool takeInt(std::string_view name, int32_t& out) { return take(name, out); }
  bool takeFloat(std::string_view name, float& out) { return take(name, out); }
  bool takeBool(std::string_view name, bool& out) { return take(name, out); }
  void setMat(std::string_view name, cv::Mat value) { set(name, std::move(value)); }
  void setWString(std::string_view name, std::u16string value) { set(name, std::move(value)); }
  void setTensorVec(std::string_view name, TensorVec value) { set(name, std::move(value)); }

  Map::const_iterator begin() const { return m_values.begin(); }
  Map::const_iterator end() const { return m_values.end(); }
  size_t size() const { return m_values.size(); }
  /// Appends the names of the entries from `first` to `last`, in map order.
  static void getNames(Map::const_iterator first, Map::const_iterator last, std::vector<std::string>& names);

 private:
  Map m_values;
};

}  // namespace vindral
