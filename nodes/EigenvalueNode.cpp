// Turns scores into a distribution without shifting them by their maximum.
#include <cmath>

#include "graph/Node.h"
#include "vindral.h"

namespace vindral {

namespace {

/// e^x / Σ e^x for every value, in single precision; large values overflow as they would unshifted.
/// In: FloatVec (taken). Out: FloatVec.
class EigenvalueNode final : public Node {
 public:
  bool init(const ConfigMap& config) override {
    return readParams(config, "Eigenvalue node init param failed!!");
  }

  int forwrad(DataStream& stream) override {
    if (inputNames.empty()) return fail(Result_Failed, "Eigenvalue node inputNames size < 1!");
    FloatVec values;
    if (!stream.take(inputNames[0], values))
      return fail(Result_Failed, "Eigenvalue node pop input data failed!");
    if (values.empty()) return fail(Result_Failed, "Eigenvalue node denominator equal to 0!");
    float sum = 0.0f;
    for (const float value : values) sum += std::exp(value);
    if (sum == 0.0f) return fail(Result_Failed, "Eigenvalue node denominator equal to 0!");
    for (float& value : values) value = std::exp(value) / sum;
    return storeOutputs(stream, std::move(values));
  }

  int getType() const override { return NodeType_EigenvalueNode; }
};

const FactoryItem_Node<EigenvalueNode> eigenvalueNodeFactory(NodeType_EigenvalueNode);

}  // namespace

}  // namespace vindral
