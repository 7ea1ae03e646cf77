#include "graph/Node.h"

namespace vindral {

bool Node::init(const ConfigMap&) {
  return true;
}
int Node::readRunParams(DataStream&) {
  return Result_Success;
}
int Node::publishRunParams(DataStream&) {
  return Result_Success;
}
void Node::setName(std::string nodeName) {
  name = std::move(nodeName);
}
std::string Node::getName() const {
  return name;
}
void Node::setInputNames(const std::vector<std::string>& names) {
  inputNames = names;
}
void Node::setOutputNames(const std::vector<std::string>& names) {
  outputNames = names;
}
void Node::setMultipleOutput(const std::vector<MultipleOutput>& outputs) {
  multipleOutput = outputs;
}

namespace {

std::map<int, const FactoryItemBase_Node*>& registry() {
  static std::map<int, const FactoryItemBase_Node*> items;
  return items;
}

}  // namespace

FactoryItemBase_Node::FactoryItemBase_Node(int typeId) : id(typeId) {
  registry()[id] = this;
}

FactoryItemBase_Node::~FactoryItemBase_Node() {
  // Only this item's own entry goes: an item that replaced it stays registered.
  auto& items = registry();
  const auto it = items.find(id);
  if (it != items.end() && it->second == this) items.erase(it);
}

const std::map<int, const FactoryItemBase_Node*>& nodeRegistry() {
  return registry();
}

std::unique_ptr<Node> createNode(const ConfigMap& config) {
  const auto type = config.find("nodeType");
  if (type == config.end() || type->second.type() != Json::stringValue) return nullptr;
  const int id = nodeTypeId(type->second.asString());
  if (id < 0) return nullptr;
  const auto item = registry().find(id);
  if (item == registry().end()) return nullptr;
  return item->second->create(config);
}

}  // namespace vindral
