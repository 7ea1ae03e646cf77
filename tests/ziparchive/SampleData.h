// Deterministic inputs of the archive tests and the compressor benchmark.
#pragma once

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>

namespace vindral::test {

/// Text like the lines of a log file: times, levels, ids, function names, numbers.
inline std::string logLikeText(size_t bytes, uint32_t seed = 1) {
  static const char* const kLevels[] = {"INFO", "WARN", "ERROR", "DEBUG", "PERF"};
  static const char* const kPlaces[] = {
      "Graph::run",         "ResizeNode::forwrad", "InferenceNode::forwrad",
      "ModelManager::load", "LogCleaner::clean",   "OcrRecognizePostNode::init"};
  static const char* const kEvents[] = {"model loaded",
                                        "run finished",
                                        "input size changed",
                                        "cache miss",
                                        "tensor shape 1x3x640x640",
                                        "no boxes above threshold"};
  std::mt19937 random(seed);
  const auto below = [&random](unsigned n) { return static_cast<unsigned>(random() % n); };
  std::string text;
  char line[256];
  unsigned millisecond = 0;
  while (text.size() < bytes) {
    millisecond += below(50);
    const int length =
        std::snprintf(line, sizeof line,
                      "2026-12-30 09:%02u:%02u.%03u [%s] pid=%u tid=%u %s: %s after %u us (value %u.%03u)\n",
                      millisecond / 60000 % 60, millisecond / 1000 % 60, millisecond % 1000,
                      kLevels[below(5)], 4100 + below(3), 7000 + below(12), kPlaces[below(6)],
                      kEvents[below(6)], below(100000), below(1000), below(1000));
    text.append(line, static_cast<size_t>(length));
  }
  text.resize(bytes);
  return text;
}

/// Bytes that no compressor can shorten.
inline std::string randomBytes(size_t bytes, uint32_t seed = 7) {
  std::mt19937 random(seed);
  std::string data(bytes, '\0');
  for (char& c : data) c = static_cast<char>(random() & 0xFF);
  return data;
}

/// What a log left by a dead process looks like: some lines at the start, zeros to its full size.
inline std::string mostlyZero(size_t bytes) {
  std::string data(bytes, '\0');
  const std::string head = logLikeText(bytes / 32);
  data.replace(0, head.size(), head);
  return data;
}

}  // namespace vindral::test
