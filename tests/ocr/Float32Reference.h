// A model run by OpenVINO at 32-bit float whatever the CPU offers, as a reference that holds on every
// machine: where the CPU has bfloat16, the runtime's default compiles a model in it, and its numbers then
// differ from float32 in the fourth digit.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace vindral::test {

class Float32Reference {
 public:
  /// Compiles the IR model at `xml` (its weights beside it) for the CPU with the float32 precision hint.
  /// On failure the object is empty and error() says why.
  explicit Float32Reference(const std::filesystem::path& xml);
  ~Float32Reference();
  Float32Reference(const Float32Reference&) = delete;
  Float32Reference& operator=(const Float32Reference&) = delete;

  explicit operator bool() const { return m_model != nullptr; }
  const std::string& error() const { return m_error; }
  /// The precision that the compiled model reports, "f32" when the hint was taken.
  std::string precision() const;

  /// The model's first output for one float32 input of shape `dims`; empty on failure (error() says why).
  std::vector<float> run(const std::vector<float>& input, const std::vector<int64_t>& dims);

 private:
  struct Model;
  std::unique_ptr<Model> m_model;
  std::string m_error;
};

}  // namespace vindral::test
