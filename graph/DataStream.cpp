#include "graph/DataStream.h"

namespace vindral {

VarValue& DataStream::operator[](std::string_view name) {
  const auto it = m_values.find(name);
  if (it != m_values.end()) return it->second;
  return m_values.emplace(std::string(name), VarValue()).first->second;
}

size_t DataStream::erase(std::string_view name) {
  const auto it = m_values.find(name);
  if (it == m_values.end()) return 0;
  m_values.erase(it);
  return 1;
}

VarType DataStream::getType(std::string_view name) const {
  const VarValue* value = find(name);
  return value ? value->getType() : VarType_None;
}

const VarValue* DataStream::find(std::string_view name) const {
  const auto it = m_values.find(name);
  return it == m_values.end() ? nullptr : &it->second;
}

VarValue* DataStream::find(std::string_view name) {
  const auto it = m_values.find(name);
  return it == m_values.end() ? nullptr : &it->second;
}

void DataStream::getNames(Map::const_iterator first, Map::const_iterator last,
                          std::vector<std::string>& names) {
  for (; first != last; ++first) names.push_back(first->first);
}

}  // namespace vindral
