// A page angle of 0, 90, 180 or 270 degrees by majority vote of a four-way orientation classifier.
#include "graph/Node.h"
#include "vindral.h"

namespace vindral {

namespace {

constexpr int kQuarterTurns = 4;
constexpr float kDegreesPerClass = 90.0f;

/// In: FloatTwoDimVec, one row of class scores per region (taken). Out: FloatVec [angle, mean winning score].
class AngleNormalizeNode final : public Node {
 public:
  bool init(const ConfigMap& config) override {
    return readParams(config, "AngleNormalizeNode node init param failed!!");
  }

  int forwrad(DataStream& stream) override {
    if (inputNames.empty()) return fail(Result_Failed, "AngleNormalizeNode node inputNames size < 1!");
    FloatTwoDimVec rows;
    if (!stream.take(inputNames[0], rows))
      return fail(Result_Failed, "AngleNormalizeNode node pop input data failed!");
    if (rows.empty() || rows[0].empty())
      return fail(Result_Failed, "AngleNormalizeNode node score rows are empty!");
    const size_t classes = rows[0].size();
    std::vector<int> votes(classes, 0);
    std::vector<size_t> bestIndex;
    std::vector<float> bestValue;
    for (const std::vector<float>& row : rows) {
      if (row.size() != classes)
        return fail(Result_Failed, "AngleNormalizeNode node score rows differ in length!");
      size_t best = 0;
      for (size_t c = 1; c < row.size(); ++c)
        if (row[c] > row[best]) best = c;
      ++votes[best];
      bestIndex.push_back(best);
      bestValue.push_back(row[best]);
    }
    size_t winner = 0;
    for (size_t c = 1; c < classes; ++c)
      if (votes[c] > votes[winner]) winner = c;
    float sum = 0.0f;
    for (size_t i = 0; i < bestIndex.size(); ++i)
      if (bestIndex[i] == winner) sum += bestValue[i];
    if (winner >= kQuarterTurns) return fail(Result_Failed, "AngleNormalizeNode node Data out of bounds");
    const float angle = static_cast<float>(winner) * kDegreesPerClass;
    return storeOutputs(stream, FloatVec{angle, sum / static_cast<float>(votes[winner])});
  }

  int getType() const override { return NodeType_AngleNormalizeNode; }
};

const FactoryItem_Node<AngleNormalizeNode> factory(NodeType_AngleNormalizeNode);

}  // namespace

}  // namespace vindral
