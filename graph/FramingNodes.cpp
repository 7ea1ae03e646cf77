// The nodes that frame every execution order.
#include "graph/Node.h"
#include "vindral.h"

namespace vindral {

namespace {

/// Opens an execution order; does nothing.
class StartNode final : public Node {
 public:
  bool init(const ConfigMap& config) override { return readParams(config, "StartNode init param failed!"); }
  int forwrad(DataStream&) override { return Result_Success; }
  int getType() const override { return NodeType_StartNode; }
};

/// Closes an execution order and releases the caller's inputs named in "release".
/// In: nothing. Out: nothing.
class FinalNode final : public Node {
 public:
  bool init(const ConfigMap& config) override {
    return readParams(config, "FinalNode init param failed!",
                      optional("release", m_release, Json::Value(Json::arrayValue),
                               "FloatArrayToRect node get output name failed!"));
  }

  int forwrad(DataStream& stream) override {
    for (const std::string& input : m_release)
      if (stream.getType(input) == VarType_InputData)
        stream.erase(input);  // the last holder frees the buffers
    return Result_Success;
  }

  int getType() const override { return NodeType_FinalNode; }

 private:
  std::vector<std::string> m_release;
};

const FactoryItem_Node<StartNode> startNodeFactory(NodeType_StartNode);
const FactoryItem_Node<FinalNode> finalNodeFactory(NodeType_FinalNode);

}  // namespace

}  // namespace vindral
