// The one angle of a list that lies where its angles are densest.
#include <cmath>

#include "graph/Node.h"
#include "vindral.h"

namespace vindral {

namespace {

constexpr float kTwoPi = 6.2831855f;

/// Weights every angle with the normal density of the whole list and gives the first of the largest weight,
/// the first angle nearest the mean; the first angle when no weight is a number, 0 for an empty list.
/// Single precision throughout. In: FloatVec (taken). Out: float.
class FindMostRepresentativeAngleNode final : public Node {
 public:
  bool init(const ConfigMap& config) override {
    return readParams(config, "FindMostRepresentativeAngle node init param failed!!");
  }

  int forwrad(DataStream& stream) override {
    if (inputNames.empty())
      return fail(Result_Failed, "FindMostRepresentativeAngle node inputNames size < 1!");
    FloatVec angles;
    if (!stream.take(inputNames[0], angles))
      return fail(Result_Failed, "FindMostRepresentativeAngle node pop input data failed!");
    if (angles.empty()) return storeOutputs(stream, 0.0f);

    const float n = static_cast<float>(angles.size());
    float sum = 0.0f;
    float sumOfSquares = 0.0f;
    for (const float x : angles) {
      sum += x;
      sumOfSquares += x * x;
    }
    const float mean = sum / n;
    const float deviation = std::sqrt(sumOfSquares / n - mean * mean);
    const float twiceVariance = (deviation + deviation) * deviation;
    const float scale = std::sqrt(kTwoPi) * deviation;

    const auto density = [&](float x) {
      const float d = x - mean;
      return std::exp(-(d * d) / twiceVariance) / scale;
    };
    // A later weight replaces the best only when strictly greater, so ties keep the first angle.
    size_t best = 0;
    float bestWeight = density(angles[0]);
    for (size_t i = 1; i < angles.size(); ++i) {
      const float weight = density(angles[i]);
      if (weight > bestWeight) {
        best = i;
        bestWeight = weight;
      }
    }
    return storeOutputs(stream, angles[best]);
  }

  int getType() const override { return NodeType_FindMostRepresentativeAngleNode; }
};

const FactoryItem_Node<FindMostRepresentativeAngleNode> findMostRepresentativeAngleNodeFactory(
    NodeType_FindMostRepresentativeAngleNode);

}  // namespace

}  // namespace vindral
