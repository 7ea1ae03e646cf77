#include "graph/Executor.h"

#include <unordered_map>

#include "vindral.h"

namespace vindral {

int SequentialExecutor::init(const std::vector<std::shared_ptr<Node>>& nodes,
                             const ConfigMap& executorConfig) {
  if (initSequential(executorConfig) != 0) return fail(Result_ExecutorInitFailed, "initSequential is error!");
  if (initDataStream(executorConfig) != 0) return fail(Result_ExecutorInitFailed, "initDataStream is error!");
  sortNodesTopological(nodes);
  if (m_topoSortNode.empty())
    return fail(Result_ExecutorInitFailed, "m_topoSortNode is empty, no node of sequence exists!");
  const Node& first = *m_topoSortNode.front();
  if (first.getType() != NodeType_StartNode)
    return fail(Result_ExecutorInitFailed, "m_topoSortNode first is not startNode, %s is first node now!",
                first.nodeName());
  const Node& last = *m_topoSortNode.back();
  if (last.getType() != NodeType_FinalNode)
    return fail(Result_ExecutorInitFailed, "m_topoSortNode back is not finalNode!, %s is final node now!",
                last.nodeName());
  m_steps.clear();
  for (const auto& node : m_topoSortNode) {
    const std::string& nodeName = node->nodeName();
    Step step{node, getStrVec(nodeName, "input"), getStrVec(nodeName, "output"),
              getMultipleOutput(nodeName, "multipleOutput")};
    // A name cut short by a zero byte could never be addressed by the caller's getters.
    bool cut = false;
    const auto check = [&cut](const std::vector<std::string>& names) {
      for (const std::string& name : names) cut = cut || name.find('\0') != std::string::npos;
    };
    check(step.inputs);
    check(step.outputs);
    for (const MultipleOutput& output : step.multipleOutputs) check(output.name);
    if (cut)
      return fail(Result_Failed, "dataStream of node %s names a value with a zero byte inside!", nodeName);
    m_steps.push_back(std::move(step));
  }
  return 0;
}

int SequentialExecutor::initSequential(const ConfigMap& executorConfig) {
  const auto found = executorConfig.find("sequence");
  if (found == executorConfig.end())
    return fail(Result_Failed, "initSequential can not find sequential key from executorConfig!");
  if (!found->second.isArray()) return fail(Result_Failed, "initSequential sequential is not array!");
  for (const Json::Value& element : found->second) {
    if (element.type() != Json::stringValue)
      return fail(Result_Failed, "initSequential sequential element is not string!");
    sequence.push_back(element.asString());
  }
  return 0;
}

int SequentialExecutor::initDataStream(const ConfigMap& executorConfig) {
  const auto found = executorConfig.find("dataStream");
  if (found == executorConfig.end())
    return fail(Result_Failed, "initSequential can not find dataStream key from executorConfig!");
  if (found->second.type() != Json::objectValue)
    return fail(Result_Failed, "initSequential dataStream is not object!");
  const Json::Value& dataStream = found->second;
  for (const std::string& nodeName : dataStream.getMemberNames()) {
    const Json::Value& entry = dataStream[nodeName];
    if (entry.type() != Json::objectValue)
      return fail(Result_Failed, "initSequential dataStream element is not object!");
    jsonObjectToMap(entry, dataStreamConfig[nodeName]);
  }
  return 0;
}

void SequentialExecutor::sortNodesTopological(const std::vector<std::shared_ptr<Node>>& nodes) {
  std::unordered_map<std::string, std::shared_ptr<Node>> byName;
  for (const auto& node : nodes) byName[node->getName()] = node;
  for (const std::string& nodeName : sequence) {
    const auto it = byName.find(nodeName);
    if (it != byName.end()) m_topoSortNode.push_back(it->second);
  }
}

namespace {

/// The value under `key` in the node's entry, or null when either is absent.
const Json::Value* entryValue(const std::map<std::string, ConfigMap>& config, const std::string& nodeName,
                              const std::string& key) {
  const auto entry = config.find(nodeName);
  if (entry == config.end()) return nullptr;
  const auto value = entry->second.find(key);
  return value == entry->second.end() ? nullptr : &value->second;
}

/// A string unchanged, a number or boolean in jsoncpp's text form, null as empty; nothing for arrays and
/// objects.
std::optional<std::string> asText(const Json::Value& value) {
  if (value.isArray() || value.isObject()) return std::nullopt;
  if (value.isNull()) return std::string();
  return value.asString();
}

}  // namespace

std::vector<std::string> SequentialExecutor::getStrVec(const std::string& nodeName,
                                                       const std::string& key) const {
  std::vector<std::string> names;
  const Json::Value* value = entryValue(dataStreamConfig, nodeName, key);
  if (!value || !value->isArray()) return names;
  for (const Json::Value& element : *value) {
    if (element.type() != Json::stringValue) break;
    names.push_back(element.asString());
  }
  return names;
}

std::vector<MultipleOutput> SequentialExecutor::getMultipleOutput(const std::string& nodeName,
                                                                  const std::string& key) const {
  std::vector<MultipleOutput> outputs;
  const Json::Value* value = entryValue(dataStreamConfig, nodeName, key);
  if (!value || !value->isArray()) return outputs;
  for (const Json::Value& element : *value) {
    if (element.type() != Json::objectValue || !element["name"].isArray()) break;
    MultipleOutput output;
    const auto type = element.isMember("type") ? asText(element["type"]) : std::optional<std::string>("");
    if (!type) break;
    output.type = *type;
    bool wellFormed = true;
    for (const Json::Value& outputName : element["name"]) {
      const auto text = asText(outputName);
      if (!text) {
        wellFormed = false;
        break;
      }
      output.name.push_back(*text);
    }
    if (!wellFormed) break;
    outputs.push_back(std::move(output));
  }
  return outputs;
}

int SequentialExecutor::run(DataStream& stream) {
  DataStream runParams;
  int result = 0;
  for (const Step& step : m_steps) {
    Node& node = *step.node;
    m_running = &node;
    result = node.readRunParams(runParams);
    if (result != 0) break;
    node.setInputNames(step.inputs);
    node.setOutputNames(step.outputs);
    node.setMultipleOutput(step.multipleOutputs);
    result = node.forwrad(stream);
    if (result != 0) break;
    result = node.publishRunParams(runParams);
    if (result != 0) break;
  }
  m_running = nullptr;
  return result;
}

}  // namespace vindral
