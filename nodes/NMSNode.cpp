// Greedy non-maximum suppression over a detection model's candidate table.
#include <algorithm>
#include <cmath>

#include "graph/Node.h"
#include "vindral.h"

namespace vindral {

namespace {

constexpr size_t kBorderColumns = 4;  ///< left, top, right, bottom

struct NMSBox {
  float x1, y1, x2, y2;
  float score;
  size_t index;  ///< the candidate's position in the columns
};

/// How much `b` overlaps the kept box `a`: intersection over union, the intersection's sides counting one
/// pixel more than the areas' sides. Boxes that do not meet give 0; a union of 0 gives infinity, so that
/// the candidate is removed.
float overlap(const NMSBox& a, const NMSBox& b) {
  float w = std::min(a.x2, b.x2) - std::max(a.x1, b.x1) + 1.0f;
  float h = std::min(a.y2, b.y2) - std::max(a.y1, b.y1) + 1.0f;
  if (!(w > 0.0f)) w = 0.0f;
  if (!(h > 0.0f)) h = 0.0f;
  if (w == 0.0f || h == 0.0f) return 0.0f;
  const float intersection = w * h;
  const float areaA = (a.x2 - a.x1) * (a.y2 - a.y1);
  const float areaB = (b.x2 - b.x1) * (b.y2 - b.y1);
  const float unionArea = areaA + areaB - intersection;
  if (unionArea == 0.0f) return INFINITY;
  return intersection / unionArea;
}

/// The indices of the candidates that survive, by falling score. Equal scores keep their input order, and
/// scores that are not numbers go last, in input order.
std::vector<size_t> suppress(std::vector<NMSBox> boxes, float threshold) {
  std::stable_sort(boxes.begin(), boxes.end(), [](const NMSBox& a, const NMSBox& b) {
    const bool aNumber = !std::isnan(a.score);
    const bool bNumber = !std::isnan(b.score);
    if (aNumber != bNumber) return aNumber;
    return a.score > b.score;
  });
  std::vector<size_t> kept;
  std::vector<NMSBox> rest;
  while (!boxes.empty()) {
    const NMSBox first = boxes.front();
    kept.push_back(first.index);
    rest.clear();
    for (size_t i = 1; i < boxes.size(); ++i)
      if (!(overlap(first, boxes[i]) > threshold)) rest.push_back(boxes[i]);
    boxes.swap(rest);
  }
  return kept;
}

/// Sorts the candidates by score, drops every one that overlaps a kept one by more than "threshold", and
/// maps the kept rows back to the source image by the resize scale of the same run.
/// In: FloatTwoDimVec of columns (taken). Out: FloatTwoDimVec, one row per kept candidate, every column but
/// the score divided by the scale. Run parameter in: the float under "runtimeResizescale".
class NMSNode final : public Node {
 public:
  bool init(const ConfigMap& config) override {
    return readParams(
        config, "NMS node init param failed!!",
        required("threshold", m_threshold, "NMS node get threshold failed!"),
        required("scoreIndex", m_scoreIndex, "NMS node get scoreIndex failed!"),
        required("borderIndexs", m_borderIndexs, "NMS node get borderIndexs failed!"),
        optional("runtimeResizescale", m_scaleName, "", "NMS node get resize runtimescale failed!"));
  }

  int readRunParams(DataStream& runParams) override { return readRunParam(runParams, m_scaleName, m_scale); }

  int forwrad(DataStream& stream) override {
    if (inputNames.empty()) return fail(Result_Failed, "NMS node inputNames size < 1!");
    FloatTwoDimVec columns;
    if (!stream.take(inputNames[0], columns)) return fail(Result_Failed, "NMS node pop input data failed!");
    if (columns.empty()) return storeOutputs(stream, std::move(columns));
    if (!isColumn(columns, m_scoreIndex))
      return fail(Result_Failed, "NMS node scoreIndex %d is not a column of the input!", m_scoreIndex);
    const size_t count = columns[static_cast<size_t>(m_scoreIndex)].size();
    if (count == 0) return Result_Failed;  // silent: as hosts have always been told
    if (m_borderIndexs.size() < kBorderColumns)
      return fail(Result_Failed, "NMS node borderIndexs holds fewer than four indices!");
    for (size_t i = 0; i < kBorderColumns; ++i)
      if (!isColumn(columns, m_borderIndexs[i]))
        return fail(Result_Failed, "NMS node borderIndexs %d is not a column of the input!",
                    m_borderIndexs[i]);
    for (const std::vector<float>& column : columns)
      if (column.size() < count)
        return fail(Result_Failed, "NMS node a column is shorter than the score column!");

    const auto at = [&columns](int column, size_t row) { return columns[static_cast<size_t>(column)][row]; };
    std::vector<NMSBox> boxes(count);
    for (size_t i = 0; i < count; ++i)
      boxes[i] = {at(m_borderIndexs[0], i), at(m_borderIndexs[1], i), at(m_borderIndexs[2], i),
                  at(m_borderIndexs[3], i), at(m_scoreIndex, i),      i};

    FloatTwoDimVec rows;
    for (const size_t k : suppress(std::move(boxes), m_threshold)) {
      std::vector<float>& row = rows.emplace_back(columns.size());
      for (size_t c = 0; c < columns.size(); ++c)
        row[c] = static_cast<int>(c) == m_scoreIndex ? columns[c][k] : columns[c][k] / m_scale;
    }
    return storeOutputs(stream, std::move(rows));
  }

  int getType() const override { return NodeType_NMSNode; }

 private:
  static bool isColumn(const FloatTwoDimVec& columns, int index) {
    return index >= 0 && static_cast<size_t>(index) < columns.size();
  }

  float m_scale = 1.0f;
  float m_threshold = 0;
  int m_scoreIndex = 0;
  std::vector<int> m_borderIndexs;
  std::string m_scaleName;
};

const FactoryItem_Node<NMSNode> nmsNodeFactory(NodeType_NMSNode);

}  // namespace

}  // namespace vindral
