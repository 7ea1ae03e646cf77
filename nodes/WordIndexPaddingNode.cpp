// Brings an index list to a fixed length by padding or cutting off its end.
#include "graph/Node.h"
#include "vindral.h"

namespace vindral {

namespace {

enum PaddingType : int {
  PaddingType_Front = 0,
  PaddingType_End = 1,
};

/// Pads a shorter list with "wordIndexPaddingValue" at the front or the end (any other type gives an empty
/// list) and cuts a longer one to "maxLength". In: IntVec (taken). Out: IntVec.
class WordIndexPaddingNode final : public Node {
 public:
  bool init(const ConfigMap& config) override {
    return readParams(
        config, "WordIndexPadding node init param failed!!",
        required("maxLength", m_maxLength, "WordIndexPadding node get maxLen failed!"),
        required("wordIndexPaddingType", m_paddingType, "WordIndexPadding node get padding type failed!"),
        required("wordIndexPaddingValue", m_paddingValue, "WordIndexPadding node get padding value failed!"));
  }

  int forwrad(DataStream& stream) override {
    if (inputNames.empty()) return fail(Result_Failed, "WordIndexPadding node inputNames size < 1!");
    IntVec indices;
    if (!stream.take(inputNames[0], indices))
      return fail(Result_Failed, "WordIndexPadding node pop input data failed!");
    if (m_maxLength < 0) return fail(Result_Failed, "WordIndexPadding node maxLength is negative!");
    const size_t maxLength = static_cast<size_t>(m_maxLength);
    IntVec padded;
    padded.reserve(maxLength);
    if (indices.size() >= maxLength) {
      padded.assign(indices.begin(), indices.begin() + m_maxLength);
    } else if (m_paddingType == PaddingType_Front) {
      padded.assign(maxLength - indices.size(), m_paddingValue);
      padded.insert(padded.end(), indices.begin(), indices.end());
    } else if (m_paddingType == PaddingType_End) {
      padded = indices;
      padded.resize(maxLength, m_paddingValue);
    }
    return storeOutputs(stream, std::move(padded));
  }

  int getType() const override { return NodeType_WordIndexPaddingNode; }

 private:
  int m_maxLength = 0;
  int m_paddingType = 0;
  int m_paddingValue = 0;
};

const FactoryItem_Node<WordIndexPaddingNode> wordIndexPaddingNodeFactory(NodeType_WordIndexPaddingNode);

}  // namespace

}  // namespace vindral
