// What the cipher tests share: hexadecimal text and the key the build was configured with.
#pragma once

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace vindral::test {

inline std::string toHex(const unsigned char* bytes, size_t size) {
  std::string hex;
  char pair[3];
  for (size_t i = 0; i < size; ++i) {
    std::snprintf(pair, sizeof pair, "%02x", bytes[i]);
    hex += pair;
  }
  return hex;
}

/// The key of the build, as the configuration wrote it beside the tests.
inline std::string configuredKey() {
  std::ifstream in(VINDRAL_TEST_KEY_FILE, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace vindral::test
