// The runtimes called directly, with the calls that the backends make on every run: the baseline of a graph
// of pack, infer and unpack. Each source below sees one runtime.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vindral::bench {

class DirectRuntime {
 public:
  virtual ~DirectRuntime() = default;
  /// Runs the model on a float32 input of four `dims` and copies its first output into `output` (when null,
  /// only its shape and type are read, and the bytes stay in the runtime); false on a failure.
  virtual bool run(const float* input, const int32_t (&dims)[4], std::vector<float>* output) = 0;
};

/// A TensorFlow Lite interpreter of one thread over the model file; null when it cannot be made.
std::unique_ptr<DirectRuntime> directTfLite(const std::string& modelPath);
/// An OpenVINO model compiled for the CPU with one stream and a runtime cache capacity of 2; null when it
/// cannot be made.
std::unique_ptr<DirectRuntime> directOpenVino(const std::string& modelPath, const std::string& weightsPath);

}  // namespace vindral::bench
