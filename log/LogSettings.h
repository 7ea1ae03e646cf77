// The settings file "config" in the log folder: up to 20 lines of key=value that tune the log system.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vindral {

class QelLogSettings {
 public:
  static constexpr size_t kMaxLines = 20;

  /// No settings: every key has its default.
  QelLogSettings() = default;
  /// Reads lines separated by line feeds (a carriage return before one is dropped) until the end, the first
  /// line without '=' (an empty one too) or the 20th line. Key and value are split at the first '=' and kept
  /// exactly; a later line replaces an earlier one of the same key.
  static QelLogSettings parse(std::string_view text);
  /// The settings file at `path`; no settings when it is not a readable file.
  static QelLogSettings read(std::u16string_view path);

  /// The value text of `key` (matched exactly), or `fallback`.
  std::string get(std::string_view key, std::string_view fallback) const;
  /// The number at the start of the value (blanks, a sign, decimal digits; no digits is 0), or `fallback`
  /// when the key is missing or the number is negative.
  int64_t number(std::string_view key, int64_t fallback) const;

  int64_t level() const { return number("level", 3); }
  bool systemMode() const { return number("systemmode", 0) == 1; }
  int64_t cleanTime() const { return number("cleantime", 180); }
  int64_t maxHistoryCount() const { return number("maxhistorycount", 200); }
  /// MiB.
  int64_t maxHistorySize() const { return number("maxhistorysize", 100); }
  /// MiB.
  int64_t minDiskSize() const { return number("mindisksize", 500); }
  int64_t maxUnzipCount() const { return number("maxunzipcount", 50); }
  /// The sampling value of the reports: 0 switches them off.
  int64_t report() const { return number("report", 1000); }

 private:
  std::map<std::string, std::string, std::less<>> m_values;
};

}  // namespace vindral
