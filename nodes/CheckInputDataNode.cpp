#include <algorithm>

#include "graph/Conditions.h"
#include "graph/Node.h"
#include "vindral.h"

namespace vindral {

namespace {

/// A limit of exactly this value is not applied.
constexpr int kNoLimit = -1;

/// Replaces `ints` with the elements of the array `values`; false at the first that is not an int.
bool toInts(const Json::Value& values, std::vector<int>& ints) {
  ints.clear();
  for (const Json::Value& element : values) {
    int value;
    if (!jsonToInt(element, value)) return false;
    ints.push_back(value);
  }
  return true;
}

/// Refuses an input record outside the configured size, length, buffer and channel limits. In: input record
/// (left in the stream). Out: nothing.
class CheckInputDataNode final : public Node {
 public:
  bool init(const ConfigMap& config) override {
    Json::Value channels;
    return readParams(
        config, "CheckInputData node init param failed!!",
        optional("maxWidth", m_maxWidth, kNoLimit, "CheckInputData node get max with failed!"),
        optional("maxHeight", m_maxHeight, kNoLimit, "CheckInputData node get max height failed!"),
        optional("minWidth", m_minWidth, kNoLimit, "CheckInputData node get min with failed!"),
        optional("minHeight", m_minHeight, kNoLimit, "CheckInputData node get min height failed!"),
        optional("minLength", m_minLength, kNoLimit, "CheckInputData node get min length failed!"),
        optional("maxLength", m_maxLength, kNoLimit, "CheckInputData node get max length failed!"),
        optional("charnull", m_needImage, false, "CheckInputData node get char null failed!"),
        optional("wcharnull", m_needText, false, "CheckInputData node get wchar null failed!"),
        optional("channel", channels, Json::Value(), "CheckInputData node get channel values failed!",
                 isArray),
        check([&] { return toInts(channels, m_channels); }, "Check node channel Element type is not int!"));
  }

  int forwrad(DataStream& stream) override {
    if (inputNames.empty()) return fail(Result_Failed, "CheckInputData node inputNames size < 1!");
    InputData record;
    if (!stream.getInputData(inputNames[0], record))
      return fail(Result_Failed, "CheckInputData node get inputdata failed!");

    if (m_maxWidth != kNoLimit && record.width > m_maxWidth)
      return fail(Result_Failed, "inputData max width limit!");
    if (m_minWidth != kNoLimit && record.width < m_minWidth)
      return fail(Result_Failed, "inputData min width limit!");
    if (m_maxHeight != kNoLimit && record.height > m_maxHeight)
      return fail(Result_Failed, "inputData max height limit!");
    if (m_minHeight != kNoLimit && record.height < m_minHeight)
      return fail(Result_Failed, "inputData min height limit!");
    if (m_maxLength != kNoLimit && record.length > m_maxLength)
      return fail(Result_Failed, "inputData max length limit!");
    if (m_minLength != kNoLimit && record.length < m_minLength)
      return fail(Result_Failed, "inputData min length limit!");
    if (m_needImage && !record.pData) return fail(Result_Failed, "inputData pData is null!");
    if (m_needText && !record.pDataW) return fail(Result_Failed, "inputData pDataW is null!");
    if (!m_channels.empty() &&
        std::find(m_channels.begin(), m_channels.end(), record.channel) == m_channels.end())
      return fail(Result_Failed, "The data channel is not equal to the configured channel");
    return Result_Success;
  }

  int getType() const override { return NodeType_CheckInputDataNode; }

 private:
  int m_minWidth = kNoLimit;
  int m_maxWidth = kNoLimit;
  int m_minHeight = kNoLimit;
  int m_maxHeight = kNoLimit;
  int m_minLength = kNoLimit;
  int m_maxLength = kNoLimit;
  bool m_needImage = false;     ///< "charnull": the record must carry image bytes
  bool m_needText = false;      ///< "wcharnull": the record must carry text
  std::vector<int> m_channels;  ///< accepted channel counts; empty accepts any
};

const FactoryItem_Node<CheckInputDataNode> checkInputDataNodeFactory(NodeType_CheckInputDataNode);

}  // namespace

}  // namespace vindral
