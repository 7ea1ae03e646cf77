#include "graph/Node.h"
#include "vindral.h"

namespace vindral {

namespace {

/// Takes a value of any kind out of the stream and says whether it holds anything: a text, a matrix with
/// elements, or a list with entries. In: any value (taken). Out: bool.
class CheckVecNotEmptyNode final : public Node {
 public:
  bool init(const ConfigMap& config) override {
    return readParams(config, "CheckVecNotEmpty node init param failed!!");
  }

  int forwrad(DataStream& stream) override {
    if (inputNames.empty()) return fail(Result_Failed, "CheckVecNotEmpty node inputNames size < 1!");
    VarValue* found = stream.find(inputNames[0]);
    if (!found) return fail(Result_Failed, "CheckVecNotEmpty node pop input data failed!");
    const bool notEmpty = !found->isEmpty();
    stream.erase(inputNames[0]);  // a record's buffers go with their last holder
    return storeOutputs(stream, notEmpty);
  }

  int getType() const override { return NodeType_CheckVecNotEmptyNode; }
};

const FactoryItem_Node<CheckVecNotEmptyNode> checkVecNotEmptyNodeFactory(NodeType_CheckVecNotEmptyNode);

}  // namespace

}  // namespace vindral
