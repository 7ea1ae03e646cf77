#include <cstdlib>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "graph/ModelManager.h"
#include "platform/module.h"
#include "platform/path.h"
#include "support/TestSupport.h"
#include "support/TestSystem.h"

namespace vindral {
namespace {

using test::sequenceConfig;

const std::string kMinimal = sequenceConfig({}, "", "");

TEST(CreateGraphByPath, RefusesMissingArgumentsWithEight) {
  const test::CapturedLog log;
  const test::TempDir dir;
  const std::u16string config = dir.write("graph.json", kMinimal).u16string();
  const std::u16string folder = dir.wide();
  const char16_t* directories[] = {folder.c_str()};
  const char16_t* withNull[] = {folder.c_str(), nullptr};
  GraphInterface* graph = nullptr;
  EXPECT_EQ(createGraphByPath(nullptr, 1, config.c_str(), &graph), 8);
  EXPECT_EQ(createGraphByPath(directories, 0, config.c_str(), &graph), 8);
  EXPECT_EQ(createGraphByPath(directories, 1, nullptr, &graph), 8);
  EXPECT_EQ(createGraphByPath(withNull, 2, config.c_str(), &graph), 8);
  EXPECT_TRUE(log.has("path is NULL!"));
  EXPECT_EQ(createGraphByPath(directories, 1, config.c_str(), nullptr), 8);
  EXPECT_TRUE(log.has("graph is NULL!"));
  EXPECT_EQ(log.entries().front().function, "vindral::createGraphByPath");
  EXPECT_EQ(graph, nullptr);
}

TEST(CreateGraphByPath, OverwritesTheOutPointerOnSuccessAndLeavesItOnFailure) {
  const test::TempDir dir;
  GraphInterface* first = nullptr;
  ASSERT_EQ(test::createGraphFrom(dir, kMinimal, &first), 0);
  GraphInterface* second = first;
  ASSERT_EQ(test::createGraphFrom(dir, kMinimal, &second), 0);
  EXPECT_NE(second, first);
  GraphInterface* kept = second;
  EXPECT_EQ(test::createGraphFrom(dir, "{", &kept), 1);
  EXPECT_EQ(kept, second);
  destroyGraph(&first);
  destroyGraph(&second);
  EXPECT_EQ(second, nullptr);
  EXPECT_EQ(destroyGraph(&second), 0);
  EXPECT_EQ(destroyGraph(nullptr), 0);
}

TEST(CreateGraphByPath, TheFirstDirectoryWinsAndArchivesArePassedOver) {
  const test::TempDir one, two;
  one.write("model.bin", "1");
  two.write("model.bin", "2");
  // The suffixes are compared exactly. The two names sit in different folders, since a file system that
  // ignores letter case keeps them as one file.
  one.write("extra.7z", "x");
  two.write("extra.7Z", "x");
  const std::u16string config = one.write("graph.json", kMinimal).u16string();
  const std::u16string a = one.wide(), b = two.wide();
  const char16_t* directories[] = {a.c_str(), b.c_str()};
  GraphInterface* graph = nullptr;
  ASSERT_EQ(createGraphByPath(directories, 2, config.c_str(), &graph), 0);
  ASSERT_EQ(graph->run(), 0);
  int32_t count = 0;
  ASSERT_EQ(graph->getOutputCount(&count), 0);
  std::vector<std::string> names;
  for (int32_t i = 0; i < count; ++i) {
    char name[64];
    ASSERT_EQ(graph->getOutputName(i, name), 0);
    names.emplace_back(name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"extra.7Z", "graph.json", "model.bin"}));
  int32_t size = 0;
  ASSERT_EQ(graph->getOutputSize("model.bin", &size), 0);
  std::u16string path(static_cast<size_t>(size), u'\0');
  ASSERT_EQ(graph->getOutputWString("model.bin", path.data()), 0);
  path.pop_back();
  EXPECT_EQ(path, a + platform::preferredSeparator() + u"model.bin");
  destroyGraph(&graph);
}

TEST(CreateGraphByPath, AnExceptionInANodesInitFailsCreationWithTheNodesName) {
  const test::TempDir dir;
  const test::ProbeNodeRegistration probe;
  const test::CapturedLog log;
  GraphInterface* graph = nullptr;
  EXPECT_EQ(test::createGraphFrom(dir,
                                  test::sequenceConfig({"loader"}, R"("loader": {"nodeType": "LoadModelNode",
                                        "throwAtInit": "100% broken"})",
                                                       ""),
                                  &graph),
            1);
  EXPECT_EQ(graph, nullptr);
  EXPECT_TRUE(log.has("loader node has exception: 100% broken"));
  EXPECT_EQ(log.entries().back().function, "vindral::Graph::init");
}

struct CreationCase {
  std::string config;
  std::vector<std::string> logged;
};

TEST(CreateGraphByPath, EachFailingStepReportsItselfAndThenTheCreationStep) {
  const CreationCase cases[] = {
      {"{", {"configParse::parse is failed!", "create node failed!"}},
      {"[]", {"can not find node key from config!", "create node failed!"}},
      {R"({"node": 1})", {"nodes is not object!"}},
      {R"({"node": {"start": {"nodeType": "StartNode"}, "loader": {"nodeType": "LoadModelNode"}}})",
       {"graph create node failed, node name : loader!", "create node failed!"}},
      {R"({"node": {}})", {"can not find executor key from config!", "init executor failed!"}},
      {R"({"node": {}, "executor": 3})", {"executor is not object!"}},
      {R"({"node": {}, "executor": {}})", {"can not find executorType key from config!"}},
      {R"({"node": {}, "executor": {"executorType": 5}})", {"excutorType is null!"}},
      {R"({"node": {}, "executor": {"executorType": "SequentialExecutor"}})", {"new executor failed!"}},
      // A value name with a zero byte inside, as input, output or one of several outputs.
      {test::sequenceConfig({}, "", R"("start": {"input": ["a\u0000b"]})"),
       {"dataStream of node start names a value with a zero byte inside!", "init executor failed!"}},
      {test::sequenceConfig({}, "", R"("final": {"output": ["ok", "\u0000"]})"),
       {"dataStream of node final names a value with a zero byte inside!"}},
      {test::sequenceConfig({}, "",
                            R"("start": {"multipleOutput": [{"name": ["x\u0000"], "type": "text"}]})"),
       {"dataStream of node start names a value with a zero byte inside!"}},
  };
  const test::TempDir dir;
  for (const CreationCase& c : cases) {
    const test::CapturedLog log;
    GraphInterface* graph = nullptr;
    EXPECT_EQ(test::createGraphFrom(dir, c.config, &graph), 1) << c.config;
    EXPECT_EQ(graph, nullptr);
    for (const std::string& message : c.logged) EXPECT_TRUE(log.has(message)) << message;
  }
}

TEST(CreateGraphByPath, ReportsNameTheOperationTheyComeFrom) {
  const test::TempDir dir;
  const test::CapturedLog log;
  GraphInterface* graph = nullptr;
  ASSERT_EQ(test::createGraphFrom(dir, R"({"node": {}, "executor": {"executorType": "sequentialExecutor",
                                           "sequence": "x", "dataStream": {}}})",
                                  &graph),
            1);
  ASSERT_EQ(test::createGraphFrom(dir, "[]", &graph), 1);
  std::vector<std::pair<std::string, std::string>> seen;
  for (const auto& entry : log.entries()) seen.emplace_back(entry.function, entry.text);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"vindral::SequentialExecutor::initSequential", "initSequential sequential is not array!"},
      {"vindral::SequentialExecutor::init", "initSequential is error!"},
      {"vindral::Graph::init", "init executor failed!"},
      {"vindral::Graph::createNodes", "can not find node key from config!"},
      {"vindral::Graph::init", "create node failed!"},
  };
  EXPECT_EQ(seen, expected);
}

class CreateGraph : public ::testing::Test {
 protected:
  CreateGraph() { test::setVariable("VORMODELMANAGER_APPS", apps.path().string()); }
  ~CreateGraph() override { test::setVariable("VORMODELMANAGER_APPS", std::nullopt); }
  void app(const std::string& name, const std::string& lines) { apps.write(name + ".txt", lines); }

  test::TempDir apps;
  test::TempDir models;
  test::CapturedLog log;
};

TEST_F(CreateGraph, LoadsTheModelManagerBesideTheLibraryAndListsItsDirectories) {
  const std::string config = models.write("graph.json", kMinimal).string();
  models.write("weights.bin", "w");
  const test::TempDir more;
  more.write("vocab.txt", "v");
  app("reader", "config " + config + "\nnulldir\ndir " + models.path().string() + "\ndir " +
                    more.path().string() + "\n");
  GraphInterface* graph = nullptr;
  ASSERT_EQ(createGraph("reader", &graph), 0);
  ASSERT_NE(graph, nullptr);
  GraphInterface* same = graph;
  EXPECT_EQ(createGraph("reader", &same), 0);  // a held pointer is left as it is
  EXPECT_EQ(same, graph);
  ASSERT_EQ(graph->run(), 0);
  int32_t count = 0;
  ASSERT_EQ(graph->getOutputCount(&count), 0);
  EXPECT_EQ(count, 3);  // graph.json, vocab.txt, weights.bin
  destroyGraph(&graph);
}

TEST_F(CreateGraph, ModelManagerFailuresFailCreationWithTheirMessages) {
  const std::string config = models.write("graph.json", kMinimal).string();
  app("refused", "config " + config + "\nfail\n");
  app("noarray", "config " + config + "\nnullarray\n");
  app("flat", "config " + config + "\ndims 2\ndir " + models.path().string() + "\n");
  GraphInterface* graph = nullptr;
  EXPECT_EQ(createGraph("refused", &graph), 1);
  EXPECT_TRUE(log.has("LoadModel node query model path failed!"));
  EXPECT_TRUE(log.has("function Config get failed!"));
  EXPECT_EQ(createGraph("noarray", &graph), 1);
  EXPECT_TRUE(log.has("modelDirPaths is null!"));
  EXPECT_EQ(createGraph("unknown", &graph), 1);
  EXPECT_EQ(graph, nullptr);

  // A two-dimensional array lists nothing, and creation still succeeds.
  ASSERT_EQ(createGraph("flat", &graph), 0);
  ASSERT_EQ(graph->run(), 0);
  int32_t count = -1;
  ASSERT_EQ(graph->getOutputCount(&count), 0);
  EXPECT_EQ(count, 0);
  destroyGraph(&graph);
}

TEST_F(CreateGraph, VisitsTheArrayFromItsLowerBoundAndSkipsNullElements) {
  const std::string config = models.write("graph.json", kMinimal).string();
  const test::TempDir second;
  second.write("vocab.txt", "v");
  app("shifted", "config " + config + "\nlower 5\ndir " + models.path().string() + "\nnulldir\ndir " +
                     second.path().string() + "\n");
  GraphInterface* graph = nullptr;
  ASSERT_EQ(createGraph("shifted", &graph), 0);
  ASSERT_EQ(graph->run(), 0);
  int32_t size = 0;
  EXPECT_EQ(graph->getOutputSize("vocab.txt", &size), 0);  // the last element was reached
  EXPECT_EQ(graph->getOutputSize("graph.json", &size), 0);
  destroyGraph(&graph);
}

TEST_F(CreateGraph, GraphsCreatedByNameOnSeveralThreadsAtOnceAllSucceed) {
  const std::string config = models.write("graph.json", kMinimal).string();
  app("shared", "config " + config + "\ndir " + models.path().string() + "\n");
  std::atomic<int> created{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 20; ++i) {
        GraphInterface* graph = nullptr;
        if (createGraph("shared", &graph) == 0 && graph) ++created;
        destroyGraph(&graph);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(created, 80);
}

TEST_F(CreateGraph, WithoutTheComponentBesideTheLibraryCreationFails) {
  // A copy of the library in a folder of its own has no model manager beside it.
  const test::TempDir alone;
  const std::string file = test::moduleFile("vindral64");
  std::filesystem::copy_file(std::filesystem::path(getModuleFolder()) / file, alone.path() / file);
  const platform::Module library = platform::Module::load((alone.path() / file).u16string());
  ASSERT_TRUE(library);
  using CreateGraphFn = int32_t (*)(const char*, GraphInterface**);
  const auto create = reinterpret_cast<CreateGraphFn>(library.symbol("createGraph"));
  ASSERT_NE(create, nullptr);
  GraphInterface* graph = nullptr;
  EXPECT_EQ(create("reader", &graph), 1);
  EXPECT_EQ(graph, nullptr);
}

TEST_F(CreateGraph, RefusesANullNameOrOutPointer) {
  GraphInterface* graph = nullptr;
  EXPECT_EQ(createGraph(nullptr, &graph), 8);
  EXPECT_TRUE(log.has("app name is NULL!"));
  EXPECT_EQ(log.entries().back().function, "vindral::createGraph");
  EXPECT_EQ(createGraph("reader", nullptr), 8);
}

}  // namespace
}  // namespace vindral
