#include "graph/Graph.h"

#include "graph/Files.h"
#include "graph/ModelManager.h"
#include "platform/module.h"
#include "platform/path.h"

namespace vindral {

namespace {

const std::vector<std::u16string_view> kExcludedSuffixes = {u".7z", u".plg"};

/// Frees what the model manager handed over, on every path.
struct QueryAnswer {
  platform::AutoArray* directories = nullptr;
  platform::AutoString configPath = nullptr;
  ~QueryAnswer() {
    platform::autoArrayDestroy(directories);
    platform::autoStringFree(configPath);
  }
};

}  // namespace

Graph::~Graph() {
  for (const std::string& input : inputList) removeInputRecord(input.c_str());
}

void Graph::destroy() {
  delete this;
}

int Graph::reportException(int code, const char* operation, const char* reason) noexcept {
  const Node* running = m_inExecutor && executor ? executor->runningNode() : nullptr;
  int result;
  if (running)
    result = fail(code, Site("%s node has exception: %s", operation), running->nodeName(), reason);
  else if (!m_creatingNode.empty())
    result = fail(code, Site("%s node has exception: %s", operation), m_creatingNode, reason);
  else
    result = fail(code, Site("%s has exception: %s", operation), operation, reason);
  m_inExecutor = false;
  m_creatingNode.clear();
  return result;
}

void Graph::addResourceFiles(std::u16string_view directory) {
  // The first directory wins on a name clash: emplace keeps an existing name.
  for (auto& [name, path] : listFilesBySuffix(directory, kExcludedSuffixes))
    resourcePaths.emplace(name, std::move(path));
}

int Graph::init(const char16_t* const* directories, int count, const char16_t* path) {
  errorMsg = std::make_shared<ErrorMsg>();
  configPath = path;
  for (int i = 0; i < count; ++i) addResourceFiles(directories[i]);
  if (createNodes() != 0) return fail(Result_CreateFailed, "create node failed!");
  if (initExecutor() != 0) return fail(Result_CreateFailed, "init executor failed!");
  return 0;
}

int Graph::init(const char* name) {
  errorMsg = std::make_shared<ErrorMsg>();
  appName = name;
  const std::u16string folder = getModuleFolder();
  void* kit = nullptr;
  const int32_t loaded = folder.empty() ? kUnexpectedFailure
                                        : loadKitObject(folder + platform::preferredSeparator() +
                                                            platform::moduleFileName(u"vormodelmanager"),
                                                        u"vormodelmanager", kModelManagerClassId, &kit);
  modelManager.kit = static_cast<ModelManagerKit*>(kit);
  if (loaded != 0 || !modelManager.kit) return fail(Result_CreateFailed, "VORModelManager init failed!");
  if (queryResourcePath() != 0) return fail(Result_CreateFailed, "function Config get failed!");
  if (createNodes() != 0) return fail(Result_CreateFailed, "create node failed!");
  if (initExecutor() != 0) return fail(Result_CreateFailed, "init executor failed!");
  return 0;
}

int Graph::queryResourcePath() {
  resourcePaths.clear();
  QueryAnswer answer;
  if (!modelManager.kit->queryModelPaths(appName.c_str(), &answer.directories, &answer.configPath))
    return fail(Result_NoResourcePaths, "LoadModel node query model path failed!");
  if (!answer.directories) return fail(Result_NoResourcePaths, "modelDirPaths is null!");
  configPath = platform::autoStringView(answer.configPath);

  int32_t lower = 0;
  int32_t upper = -1;
  platform::AutoString* elements = nullptr;
  if (platform::autoArrayDimensions(answer.directories) == 1 &&
      platform::autoArrayBounds(answer.directories, lower, upper) &&
      platform::autoArrayAccess(answer.directories, elements)) {
    for (int64_t i = lower; i <= upper; ++i) {
      const platform::AutoString directory = elements[i - lower];
      if (directory) addResourceFiles(platform::autoStringView(directory));
    }
    platform::autoArrayUnaccess(answer.directories);
  }
  return 0;
}

int Graph::createNodes() {
  if (!configParse::parse(configPath, config)) return fail(Result_Failed, "configParse::parse is failed!");
  const auto found = config.find("node");
  if (found == config.end()) return fail(Result_Failed, "can not find node key from config!");
  if (found->second.type() != Json::objectValue) return fail(Result_Failed, "nodes is not object!");
  const Json::Value& nodeSection = found->second;
  for (const std::string& member : nodeSection.getMemberNames()) {
    ConfigMap nodeConfig;
    jsonObjectToMap(nodeSection[member], nodeConfig);
    m_creatingNode = member;
    std::unique_ptr<Node> node = createNode(nodeConfig);
    m_creatingNode.clear();
    if (!node) return fail(Result_NodeCreateFailed, "graph create node failed, node name : %s!", member);
    node->setName(member);
    node->setErrorMsg(errorMsg);
    nodes.push_back(std::move(node));
  }
  return 0;
}

int Graph::initExecutor() {
  const auto found = config.find("executor");
  if (found == config.end()) return fail(Result_Failed, "can not find executor key from config!");
  if (found->second.type() != Json::objectValue) return fail(Result_Failed, "executor is not object!");
  ConfigMap executorConfig;
  jsonObjectToMap(found->second, executorConfig);
  const auto type = executorConfig.find("executorType");
  if (type == executorConfig.end()) return fail(Result_Failed, "can not find executorType key from config!");
  const std::string typeName = type->second.type() == Json::stringValue ? type->second.asString() : "";
  if (typeName.empty()) return fail(Result_Failed, "excutorType is null!");
  if (typeName != "sequentialExecutor") return fail(Result_Failed, "new executor failed!");
  executor = std::make_shared<SequentialExecutor>();
  executor->setErrorMsg(errorMsg);
  return executor->init(nodes, executorConfig);
}

}  // namespace vindral
