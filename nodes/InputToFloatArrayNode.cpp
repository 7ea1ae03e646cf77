#include "graph/Node.h"
#include "vindral.h"

namespace vindral {

namespace {

/// The number of (x, y) values in a point row.
constexpr size_t kPointSize = 2;

/// Flattens the point rows of an input record's words into x, y, x, y, ... as floats; rows that are not
/// points are skipped. In: input record (left in the stream). Out: float list.
class InputToFloatArrayNode final : public Node {
 public:
  bool init(const ConfigMap& config) override {
    return readParams(config, "InputToFloatArrayNode node init param failed!!");
  }

  int forwrad(DataStream& stream) override {
    if (inputNames.empty()) return fail(Result_Failed, "InputToFloatArrayNode node inputNames size < 1!");
    InputData record;
    if (!stream.getInputData(inputNames[0], record))
      return fail(Result_Failed, "InputToFloatArrayNode node pop input data failed!");

    FloatVec values;
    if (record.pDataI) {
      for (const auto& row : decodeIntRows(record.pDataI.as<int32_t>(), record.wordCount())) {
        if (row.size() != kPointSize) continue;
        values.push_back(static_cast<float>(row[0]));
        values.push_back(static_cast<float>(row[1]));
      }
    }
    return storeOutputs(stream, std::move(values));
  }

  int getType() const override { return NodeType_InputToFloatArrayNode; }
};

const FactoryItem_Node<InputToFloatArrayNode> inputToFloatArrayNodeFactory(NodeType_InputToFloatArrayNode);

}  // namespace

}  // namespace vindral
