// Turns scores into a distribution, shifted by their maximum so that nothing overflows.
#include <cmath>

#include "graph/Node.h"
#include "vindral.h"

namespace vindral {

namespace {

/// e^(x − max) / Σ e^(x − max) for every value, in single precision. In: FloatVec (taken). Out: FloatVec.
class SoftMaxNode final : public Node {
 public:
  bool init(const ConfigMap& config) override {
    return readParams(config, "SoftMax node init param failed!!");
  }

  int forwrad(DataStream& stream) override {
    if (inputNames.empty()) return fail(Result_Failed, "Sigmoid node inputNames size < 1!");
    FloatVec values;
    if (!stream.take(inputNames[0], values))
      return fail(Result_Failed, "Sigmoid node pop input data failed!");
    if (values.empty()) return storeOutputs(stream, std::move(values));
    float maximum = values.front();
    for (const float value : values)
      if (value > maximum) maximum = value;
    float sum = 0.0f;
    for (float& value : values) {
      value = std::exp(value - maximum);
      sum += value;
    }
    for (float& value : values) value /= sum;
    return storeOutputs(stream, std::move(values));
  }

  int getType() const override { return NodeType_SoftMaxNode; }
};

const FactoryItem_Node<SoftMaxNode> softMaxNodeFactory(NodeType_SoftMaxNode);

}  // namespace

}  // namespace vindral
