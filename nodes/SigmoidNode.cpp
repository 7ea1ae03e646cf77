// Squashes every score into (0, 1).
#include <cmath>

#include "graph/Node.h"
#include "vindral.h"

namespace vindral {

namespace {

/// 1 / (e^−x + 1) for every value, in single precision. In: FloatVec (taken). Out: FloatVec.
class SigmoidNode final : public Node {
 public:
  bool init(const ConfigMap& config) override {
    return readParams(config, "Sigmoid node init param failed!!");
  }

  int forwrad(DataStream& stream) override {
    if (inputNames.empty()) return fail(Result_Failed, "Sigmoid node inputNames size < 1!");
    FloatVec values;
    if (!stream.take(inputNames[0], values))
      return fail(Result_Failed, "Sigmoid node pop input data failed!");
    for (float& value : values) value = 1.0f / (std::exp(-value) + 1.0f);
    return storeOutputs(stream, std::move(values));
  }

  int getType() const override { return NodeType_SigmoidNode; }
};

const FactoryItem_Node<SigmoidNode> sigmoidNodeFactory(NodeType_SigmoidNode);

}  // namespace

}  // namespace vindral
