#include "log/LogSettings.h"

#include <limits>

#include "platform/file.h"

namespace vindral {

QelLogSettings QelLogSettings::parse(std::string_view text) {
  QelLogSettings settings;
  size_t start = 0;
  for (size_t line = 0; line < kMaxLines && start < text.size(); ++line) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view content = text.substr(start, end - start);
    if (!content.empty() && content.back() == '\r') content.remove_suffix(1);
    const size_t equals = content.find('=');
    if (equals == std::string_view::npos) break;
    settings.m_values[std::string(content.substr(0, equals))] = std::string(content.substr(equals + 1));
    start = end + 1;
  }
  return settings;
}

QelLogSettings QelLogSettings::read(std::u16string_view path) {
  // Only the first lines count: a settings file far larger than that is read no further.
  constexpr int64_t kMaxBytes = int64_t{64} * 1024;
  platform::File file = platform::File::openRead(path);
  if (!file) return {};
  const int64_t size = file.size();
  if (size <= 0) return {};
  std::string text(static_cast<size_t>(size < kMaxBytes ? size : kMaxBytes), '\0');
  if (!file.read(text.data(), text.size())) return {};
  return parse(text);
}

std::string QelLogSettings::get(std::string_view key, std::string_view fallback) const {
  const auto found = m_values.find(key);
  return found == m_values.end() ? std::string(fallback) : found->second;
}

int64_t QelLogSettings::number(std::string_view key, int64_t fallback) const {
  const auto found = m_values.find(key);
  if (found == m_values.end()) return fallback;
  const std::string& text = found->second;
  size_t at = 0;
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  int64_t value = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    const int digit = text[at] - '0';
    // Saturates instead of wrapping, so a huge number stays huge.
    if (value > (std::numeric_limits<int64_t>::max() - digit) / 10) {
      value = std::numeric_limits<int64_t>::max();
      continue;
    }
    value = value * 10 + digit;
  }
  if (negative && value > 0) return fallback;
  return value;
}

}  // namespace vindral
