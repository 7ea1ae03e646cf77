// Keeps the items of a table whose score passes a comparison with a threshold.
#include "graph/Node.h"
#include "vindral.h"

namespace vindral {

namespace {

enum FilterMode : int {
  FilterMode_Greater = 0,
  FilterMode_Less = 1,
  FilterMode_Equal = 2,
  FilterMode_NotEqual = 3,
  FilterMode_GreaterOrEqual = 4,
  FilterMode_LessOrEqual = 5,
};

/// Whether `score` passes `mode` against `threshold`; a score that is not a number passes only "not equal".
bool passes(int mode, float score, float threshold) {
  switch (mode) {
    case FilterMode_Greater:
      return score > threshold;
    case FilterMode_Less:
      return score < threshold;
    case FilterMode_Equal:
      return score == threshold;
    case FilterMode_NotEqual:
      return score != threshold;
    case FilterMode_GreaterOrEqual:
      return score >= threshold;
    case FilterMode_LessOrEqual:
      return score <= threshold;
    default:
      return false;
  }
}

/// Entry j of every list belongs to item j; list "scoreIndex" holds the scores. Keeps the items that pass.
/// In: FloatTwoDimVec (taken). Out: FloatTwoDimVec, with no lists at all when no item passes.
class TwoDimFloatDataFilterNode final : public Node {
 public:
  bool init(const ConfigMap& config) override {
    return readParams(
        config, "TwoDimFloatDataFilterNode node init param failed!",
        required("scoreIndex", m_scoreIndex, "TwoDimFloatDataFilterNode node get score index failed!"),
        required("threshold", m_threshold, "TwoDimFloatDataFilterNode node get threshold failed!"),
        required("filterMode", m_filterMode, "TwoDimFloatDataFilterNode node get filter mode failed!"));
  }

  int forwrad(DataStream& stream) override {
    if (inputNames.empty()) return fail(Result_Failed, "TwoDimFloatDataFilterNode node inputNames size < 1!");
    FloatTwoDimVec table;
    if (!stream.take(inputNames[0], table))
      return fail(Result_Failed, "TwoDimFloatDataFilterNode node pop input data failed!");
    if (m_scoreIndex < 0 || static_cast<size_t>(m_scoreIndex) >= table.size())
      return fail(Result_Failed, "TwoDimFloatDataFilterNode node score index %d is not a list of the input!",
                  m_scoreIndex);
    const std::vector<float>& scores = table[static_cast<size_t>(m_scoreIndex)];
    for (const std::vector<float>& list : table)
      if (list.size() < scores.size())
        return fail(Result_Failed, "TwoDimFloatDataFilterNode node a list is shorter than the score list!");

    FloatTwoDimVec kept(table.size());
    for (size_t j = 0; j < scores.size(); ++j) {
      if (!passes(m_filterMode, scores[j], m_threshold)) continue;
      for (size_t i = 0; i < table.size(); ++i) kept[i].push_back(table[i][j]);
    }
    if (kept[static_cast<size_t>(m_scoreIndex)].empty()) kept.clear();
    return storeOutputs(stream, std::move(kept));
  }

  int getType() const override { return NodeType_TwoDimFloatDataFilterNode; }

 private:
  int m_scoreIndex = 0;
  float m_threshold = 0;
  int m_filterMode = 0;
};

const FactoryItem_Node<TwoDimFloatDataFilterNode> twoDimFloatDataFilterNodeFactory(
    NodeType_TwoDimFloatDataFilterNode);

}  // namespace

}  // namespace vindral
