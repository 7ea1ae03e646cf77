// What the two resize nodes share: their keys, their work and their messages.
#pragma once

#include "graph/Node.h"
#include "graph/image/Resize.h"

namespace vindral {

/// Scales an image matrix to a model's input size and publishes the applied scale as a run parameter.
/// In: image. Out: image. Run parameter out: the scale (float) under "runtimeResizescale", when set.
class ResizeNodeBase : public Node {
 public:
  bool init(const ConfigMap& config) override;
  int forwrad(DataStream& stream) override;
  int publishRunParams(DataStream& runParams) override;

 protected:
  /// `limited`: the variant that reads "scaleLimitSize" and caps the computed side.
  explicit ResizeNodeBase(bool limited) : m_limited(limited) {}

 private:
  const bool m_limited;
  ResizeRule m_rule;
  int m_interpolation = 1;
  float m_appliedScale = 1.0f;
  bool m_ignoreSmall = false;
  std::string m_runParamName;
};

}  // namespace vindral
