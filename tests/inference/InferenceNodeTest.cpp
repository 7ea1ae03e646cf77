// The inference node's own paths, over a scripted backend registered under a type no runtime uses.
#include <deque>

#include <gtest/gtest.h>

#include "inference/Backend.h"
#include "support/NodeHarness.h"
#include "support/TestSupport.h"

namespace vindral {
namespace {

using test::NodeHarness;
using test::tensorOf;

constexpr int kScriptedType = 9;

/// What the scripted backend answers and what it saw.
struct Script {
  std::deque<int> loads;  // results of successive loads; success once empty
  int inferResult = BackendResult_Success;
  int outputsResult = 1;
  TensorVec outputs;
  int created = 0;
  int loadCalls = 0;
  std::vector<BackendParams> params;
  std::vector<std::vector<float>> inputs;  // the first values of every input of every run
};
Script script;

class ScriptedBackend final : public backend {
 public:
  using backend::backend;
  int getOutputsTensors(TensorVec& outputs) override {
    outputs.insert(outputs.end(), script.outputs.begin(), script.outputs.end());
    return script.outputsResult;
  }

 protected:
  int initInternal(const BackendParams& params) override {
    ++script.loadCalls;
    script.params.push_back(params);
    if (script.loads.empty()) return BackendResult_Success;
    const int result = script.loads.front();
    script.loads.pop_front();
    return result == BackendResult_Success ? result : fail("ScriptedBackend", result, "scripted load failed");
  }
  int inferInternal(const TensorVec& inputs) override {
    std::vector<float> firsts;
    for (const ZETensor& input : inputs) firsts.push_back(*input.data.as<const float>());
    script.inputs.push_back(firsts);
    return script.inferResult;
  }
};

const BackendFactory scriptedFactory(kScriptedType,
                                     [](std::shared_ptr<ErrorMsg> holder) -> std::unique_ptr<backend> {
                                       ++script.created;
                                       return std::make_unique<ScriptedBackend>(std::move(holder));
                                     });

class InferenceNodeRun : public ::testing::Test {
 protected:
  InferenceNodeRun() { script = Script{}; }
  ~InferenceNodeRun() override { script = Script{}; }

  NodeHarness node(const std::string& members, std::vector<std::string> inputs = {"a"},
                   std::vector<std::string> outputs = {"out"}) {
    return NodeHarness(R"({"nodeType": "InferenceNode", )" + members + "}", std::move(inputs),
                       std::move(outputs));
  }
  static void feed(NodeHarness& harness, const std::vector<std::string>& names, float first = 1.0f) {
    for (const std::string& name : names)
      harness.stream.set(name, tensorOf(std::vector<float>{first, 2.0f}, {1, 1, 1, 2}));
  }
  test::CapturedLog log;
};

TEST_F(InferenceNodeRun, InitRefusesMissingAndMistypedParameters) {
  const auto config = [](const char* members) {
    return std::string(R"({"nodeType": "InferenceNode", )") + members + "}";
  };
  test::expectInitRefusals({
      {config(R"("modelFileNames": ["m"])"), "Inference node init param failed!!"},
      {config(R"("backendType": "3", "modelFileNames": ["m"])"), "Inference node get backend type failed!"},
      {config(R"("backendType": 3, "precision": "fp16", "modelFileNames": ["m"])"),
       "Inference node get precision failed!"},
      {config(R"("backendType": 3, "modelFileNames": "m")"), "Inference node get model file names failed!"},
      {config(R"("backendType": 3, "modelFileNames": ["m", "w", "x"])"),
       "Inference node get model file names failed!"},
  });
  // Elements that are not strings are skipped.
  EXPECT_TRUE(node(R"("backendType": 3, "modelFileNames": ["m", 2, "w", {}])"));
}

TEST_F(InferenceNodeRun, TakesPathsOnceLoadsOnceAndBindsInputsInOrder) {
  NodeHarness run =
      node(R"("backendType": 9, "precision": 2, "modelFileNames": ["m.xml", "m.bin"])", {"a", "b"});
  for (int i = 0; i < 3; ++i) {
    run.stream.setWString("m.xml", u"/models/m.xml");
    run.stream.setWString("m.bin", u"/models/m.bin");
    run.stream.set("b", tensorOf(std::vector<float>{20.0f + static_cast<float>(i)}, {1, 1, 1, 1}));
    run.stream.set("a", tensorOf(std::vector<float>{10.0f + static_cast<float>(i)}, {1, 1, 1, 1}));
    script.outputs = {tensorOf(std::vector<float>{1.0f}, {1, 1, 1, 1})};
    ASSERT_EQ(run.run(), 0) << run.error();
    EXPECT_EQ(run.stream.find("a"), nullptr);
  }
  EXPECT_EQ(script.created, 1);
  EXPECT_EQ(script.loadCalls, 1);
  ASSERT_EQ(script.params.size(), 1u);
  EXPECT_EQ(script.params[0].modelPath, u"/models/m.xml");
  EXPECT_EQ(script.params[0].paramsPath, u"/models/m.bin");
  EXPECT_EQ(script.params[0].precision, 2);
  EXPECT_EQ(script.params[0].numThreads, 1);
  EXPECT_EQ(script.inputs, (std::vector<std::vector<float>>{{10, 20}, {11, 21}, {12, 22}}));
  // Later runs leave the path entries alone.
  EXPECT_NE(run.stream.find("m.xml"), nullptr);
}

TEST_F(InferenceNodeRun, AFailedLoadIsRetriedOnTheSameBackendWithTheSamePaths) {
  script.loads = {BackendResult_RuntimeFailed, BackendResult_BadArgument};
  script.outputs = {tensorOf(std::vector<float>{1.0f}, {1, 1, 1, 1})};
  NodeHarness run = node(R"("backendType": 9, "modelFileNames": ["m"])");
  run.stream.setWString("m", u"/models/m");
  for (int attempt = 0; attempt < 2; ++attempt) {
    feed(run, {"a"});
    EXPECT_EQ(run.run(), 8);
    EXPECT_EQ(run.stream.find("a"), nullptr) << "inputs of a failed run stay consumed";
  }
  EXPECT_EQ(run.error(), "scripted load failed");  // the backend's text comes first
  EXPECT_TRUE(log.has("Inference node init backend failed!"));
  feed(run, {"a"});
  EXPECT_EQ(run.run(), 0);
  EXPECT_EQ(script.created, 1);
  EXPECT_EQ(script.loadCalls, 3);
  for (const BackendParams& params : script.params) EXPECT_EQ(params.modelPath, u"/models/m");
  EXPECT_EQ(script.params[0].paramsPath, u"");
}

TEST_F(InferenceNodeRun, TheFirstOutputNameGetsTheBackendsBuffersAndTheOthersCopies) {
  script.outputs = {tensorOf(std::vector<float>{1.5f, 2.5f}, {1, 2, 1, 1}),
                    tensorOf(std::vector<int32_t>{7}, {1, 1, 1, 1})};
  script.outputs[0].name = "scores";
  script.outputs[1].params.type = TensorType_Int32;
  NodeHarness run = node(R"("backendType": 9, "modelFileNames": [])", {"a"}, {"x", "y", "z"});
  feed(run, {"a"});
  ASSERT_EQ(run.run(), 0);
  TensorVec x, y, z;
  ASSERT_TRUE(run.stream.get("x", x));
  ASSERT_TRUE(run.stream.get("y", y));
  ASSERT_TRUE(run.stream.get("z", z));
  ASSERT_EQ(x.size(), 2u);
  EXPECT_EQ(x[0].data.data(), script.outputs[0].data.data());
  for (const TensorVec* copy : {&y, &z}) {
    ASSERT_EQ(copy->size(), 2u);
    EXPECT_NE((*copy)[0].data.data(), x[0].data.data());
    EXPECT_EQ((*copy)[0].name, "scores");
    EXPECT_EQ(test::valuesOf<float>((*copy)[0]), (std::vector<float>{1.5f, 2.5f}));
    EXPECT_EQ((*copy)[1].params.type, TensorType_Int32);
    EXPECT_EQ(test::valuesOf<int32_t>((*copy)[1]), std::vector<int32_t>{7});
  }
  EXPECT_NE(y[0].data.data(), z[0].data.data());
}

TEST_F(InferenceNodeRun, EachFailingStepHasItsMessage) {
  struct Case {
    std::string members;
    std::vector<std::string> inputs;
    std::vector<std::string> fed;
    bool path;
    std::string message;
  };
  const std::string scripted = R"("backendType": 9, "modelFileNames": ["m"])";
  const Case cases[] = {
      {scripted, {}, {}, true, "Inference node inputNames size < 1!"},
      {scripted, {"a", "a"}, {"a"}, true, "Inference node pop input data failed!"},
      {scripted, {"a", "b"}, {"a"}, true, "Inference node pop input data failed!"},
      {scripted, {"a"}, {"a"}, false, "Inference node pop file path failed!"},
      {R"("backendType": 1, "modelFileNames": ["m"])",
       {"a"},
       {"a"},
       true,
       "Inference node init backend failed!"},
  };
  for (const Case& c : cases) {
    NodeHarness run = node(c.members, c.inputs);
    feed(run, c.fed);
    if (c.path) run.stream.setWString("m", u"/m");
    EXPECT_EQ(run.run(), 8) << c.message;
    EXPECT_EQ(run.error(), c.message);
    EXPECT_EQ(run.stream.find("a"), nullptr) << c.message;
  }

  NodeHarness infer = node(scripted);
  infer.stream.setWString("m", u"/m");
  script.inferResult = BackendResult_RunFailed;
  feed(infer, {"a"});
  EXPECT_EQ(infer.run(), 8);
  EXPECT_EQ(infer.error(), "Inference node backend inference failed!");

  script.inferResult = BackendResult_Success;
  script.outputsResult = 1;  // but no records
  infer.clearError();
  feed(infer, {"a"});
  EXPECT_EQ(infer.run(), 8);
  EXPECT_EQ(infer.error(), "Inference node getOutputsTensors failed!");
}

TEST(Backend, RefusesToRunBeforeLoadingAndReportsASecondLoad) {
  test::CapturedLog log;
  auto holder = std::make_shared<ErrorMsg>();
  script = Script{};
  std::unique_ptr<backend> made = createBackend(kScriptedType, holder);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->infer({}), BackendResult_RuntimeFailed);
  EXPECT_EQ(std::string(holder->text()), "The model was not loaded before calling `infer` !!");
  EXPECT_EQ(made->init({}), BackendResult_Success);
  EXPECT_EQ(made->init({}), BackendResult_Success);
  EXPECT_EQ(script.loadCalls, 1);
  ASSERT_FALSE(log.entries().empty());
  EXPECT_EQ(log.entries().back().text, "The model has already been loaded !!");
  EXPECT_EQ(log.entries().back().function, "vindral::backend::init");
  EXPECT_EQ(createBackend(1, holder), nullptr);
  script = Script{};
}

}  // namespace
}  // namespace vindral
