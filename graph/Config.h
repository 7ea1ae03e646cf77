// The graph configuration file and the parameters a node reads from it.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <json/json.h>

namespace vindral {

/// Member name to JSON value, ordered by name.
using ConfigMap = std::map<std::string, Json::Value>;

/// Copies every member of a JSON object into `map` (an existing key is overwritten); anything else adds
/// nothing.
void jsonObjectToMap(const Json::Value& value, ConfigMap& map);

namespace configParse {

/// Reads the configuration file at `path`: its lines joined without separators (a carriage return before a
/// line feed dropped, so a `//` comment runs to the end of the joined text), parsed as JSON with comments.
/// Copies the root object's members into `map`. False when the file cannot be read or parsed.
bool parse(std::u16string_view path, ConfigMap& map);

}  // namespace configParse

/// A node's declared parameters: defaults that the configuration may override, and keys it must contain.
class NodeParams {
 public:
  NodeParams() = default;
  NodeParams(ConfigMap defaults, std::set<std::string> required)
      : m_defaults(std::move(defaults)), m_required(std::move(required)) {}

  /// Fills the values: every default, overridden from `config`, then every required key from `config`. False
  /// at the first required key that `config` lacks (the values set so far stay). Other keys are not copied.
  bool merge(const ConfigMap& config);

  /// The stored value, or `fallback` when the key is unknown.
  Json::Value getValue(const std::string& key, const Json::Value& fallback) const;

  // Typed getters. A key that is unknown reads as null, which they all refuse; on false the target is
  // untouched.
  bool getArray(const std::string& key, Json::Value& out) const;
  bool getBool(const std::string& key, bool& out) const;
  bool getDouble(const std::string& key, double& out) const;
  bool getFloat(const std::string& key, float& out) const;
  /// A 32-bit signed integer, an unsigned one up to 2147483647, or an integral real in the 32-bit range.
  bool getInt(const std::string& key, int& out) const;
  bool getString(const std::string& key, std::string& out) const;
  // Array getters: true for any array; they append the accepted elements and skip the others.
  bool getDoubleArray(const std::string& key, std::vector<double>& out) const;
  bool getIntArray(const std::string& key, std::vector<int>& out) const;
  bool getStringArray(const std::string& key, std::vector<std::string>& out) const;

  /// The getter of `out`'s type.
  bool get(const std::string& key, bool& out) const { return getBool(key, out); }
  bool get(const std::string& key, int& out) const { return getInt(key, out); }
  bool get(const std::string& key, float& out) const { return getFloat(key, out); }
  bool get(const std::string& key, double& out) const { return getDouble(key, out); }
  bool get(const std::string& key, std::string& out) const { return getString(key, out); }
  bool get(const std::string& key, std::vector<double>& out) const { return getDoubleArray(key, out); }
  bool get(const std::string& key, std::vector<int>& out) const { return getIntArray(key, out); }
  bool get(const std::string& key, std::vector<std::string>& out) const { return getStringArray(key, out); }
  bool get(const std::string& key, Json::Value& out) const {
    out = getValue(key, Json::Value());
    return true;
  }

 private:
  const Json::Value& lookup(const std::string& key) const;

  ConfigMap m_values;
  ConfigMap m_defaults;
  std::set<std::string> m_required;
};

/// `value` as an int under the rule of NodeParams::getInt.
bool jsonToInt(const Json::Value& value, int& out);

}  // namespace vindral
