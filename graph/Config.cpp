#include "graph/Config.h"

#include <cmath>
#include <limits>
#include <memory>

#include "graph/Files.h"

namespace vindral {

void jsonObjectToMap(const Json::Value& value, ConfigMap& map) {
  if (!value.isObject()) return;
  for (const std::string& name : value.getMemberNames()) map[name] = value[name];
}

namespace configParse {

bool parse(std::u16string_view path, ConfigMap& map) {
  FileBuffer file;
  if (!readWholeFile(path, file)) return false;
  // Lines are joined without separators, as a text-mode read gives them: CR LF ends a line like LF.
  std::string joined;
  joined.reserve(static_cast<size_t>(file.size));
  const std::string_view text(reinterpret_cast<const char*>(file.data.get()), static_cast<size_t>(file.size));
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    const bool ended = end != std::string_view::npos;
    if (!ended) end = text.size();
    size_t stop = end;
    if (ended && stop > start && text[stop - 1] == '\r') --stop;
    joined.append(text.substr(start, stop - start));
    start = ended ? end + 1 : end;
  }
  Json::Value root;
  // The reader's defaults, except that comments are read past and not kept: nothing uses them, and a copy of
  // a value that carries comments leaks its members when memory runs out while the comments are copied.
  Json::CharReaderBuilder builder;
  builder["collectComments"] = false;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  try {
    if (!reader->parse(joined.data(), joined.data() + joined.size(), &root, nullptr)) return false;
  } catch (const Json::Exception&) {
    return false;  // nested deeper than the reader's limit: a malformed file like any other
  }
  jsonObjectToMap(root, map);
  return true;
}

}  // namespace configParse

bool jsonToInt(const Json::Value& value, int& out) {
  constexpr auto kMin = std::numeric_limits<int>::min();
  constexpr auto kMax = std::numeric_limits<int>::max();
  switch (value.type()) {
    case Json::intValue: {
      const Json::LargestInt v = value.asLargestInt();
      if (v < kMin || v > kMax) return false;
      out = static_cast<int>(v);
      return true;
    }
    case Json::uintValue: {
      const Json::LargestUInt v = value.asLargestUInt();
      if (v > static_cast<Json::LargestUInt>(kMax)) return false;
      out = static_cast<int>(v);
      return true;
    }
    case Json::realValue: {
      const double v = value.asDouble();
      if (!std::isfinite(v) || std::trunc(v) != v || v < kMin || v > kMax) return false;
      out = static_cast<int>(v);
      return true;
    }
    default:
      return false;
  }
}

namespace {

bool isNumber(const Json::Value& value) {
  const Json::ValueType type = value.type();
  return type == Json::intValue || type == Json::uintValue || type == Json::realValue;
}

}  // namespace

bool NodeParams::merge(const ConfigMap& config) {
  for (const auto& [key, fallback] : m_defaults) {
    const auto it = config.find(key);
    m_values[key] = it != config.end() ? it->second : fallback;
  }
  for (const std::string& key : m_required) {
    const auto it = config.find(key);
    if (it == config.end()) return false;
    m_values[key] = it->second;
  }
  return true;
}

const Json::Value& NodeParams::lookup(const std::string& key) const {
  static const Json::Value null;
  const auto it = m_values.find(key);
  return it == m_values.end() ? null : it->second;
}

Json::Value NodeParams::getValue(const std::string& key, const Json::Value& fallback) const {
  const auto it = m_values.find(key);
  return it == m_values.end() ? fallback : it->second;
}

bool NodeParams::getArray(const std::string& key, Json::Value& out) const {
  const Json::Value& value = lookup(key);
  if (!value.isArray()) return false;
  out = value;
  return true;
}

bool NodeParams::getBool(const std::string& key, bool& out) const {
  const Json::Value& value = lookup(key);
  if (value.type() != Json::booleanValue) return false;
  out = value.asBool();
  return true;
}

bool NodeParams::getDouble(const std::string& key, double& out) const {
  const Json::Value& value = lookup(key);
  if (!isNumber(value)) return false;
  out = value.asDouble();
  return true;
}

bool NodeParams::getFloat(const std::string& key, float& out) const {
  double number;
  if (!getDouble(key, number)) return false;
  out = static_cast<float>(number);
  return true;
}

bool NodeParams::getInt(const std::string& key, int& out) const {
  return jsonToInt(lookup(key), out);
}

bool NodeParams::getString(const std::string& key, std::string& out) const {
  const Json::Value& value = lookup(key);
  if (value.type() != Json::stringValue) return false;
  out = value.asString();
  return true;
}

bool NodeParams::getDoubleArray(const std::string& key, std::vector<double>& out) const {
  const Json::Value& value = lookup(key);
  if (!value.isArray()) return false;
  for (const Json::Value& element : value)
    if (isNumber(element)) out.push_back(element.asDouble());
  return true;
}

bool NodeParams::getIntArray(const std::string& key, std::vector<int>& out) const {
  const Json::Value& value = lookup(key);
  if (!value.isArray()) return false;
  for (const Json::Value& element : value) {
    int number;
    if (jsonToInt(element, number)) out.push_back(number);
  }
  return true;
}

bool NodeParams::getStringArray(const std::string& key, std::vector<std::string>& out) const {
  const Json::Value& value = lookup(key);
  if (!value.isArray()) return false;
  for (const Json::Value& element : value)
    if (element.type() == Json::stringValue) out.push_back(element.asString());
  return true;
}

}  // namespace vindral
