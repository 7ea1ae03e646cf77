// Helpers of the log tests.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace vindral::test {

/// The little-endian 64-bit number at `at`.
inline uint64_t read64(const unsigned char* at) {
  uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = (value << 8) | at[i];
  return value;
}

/// The whole content of a file; empty when it cannot be read.
inline std::string readText(const std::filesystem::path& path) {
  std::string text;
  if (FILE* file = std::fopen(path.c_str(), "rb")) {
    char buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
    std::fclose(file);
  }
  return text;
}

/// `prefix`, the decimal `number`, then `suffix`. (Built by hand: GCC 12 warns falsely about operator+.)
inline std::string numbered(const char* prefix, uint64_t number, const std::string& suffix = std::string()) {
  char text[64];
  std::snprintf(text, sizeof text, "%s%llu", prefix, static_cast<unsigned long long>(number));
  std::string result(text);
  result.append(suffix);
  return result;
}

}  // namespace vindral::test
