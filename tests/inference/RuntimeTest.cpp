// Both backends on the real runtimes, over the tiny models that make_models.py writes. Expected numbers are
// computed by hand from the networks' definitions there, and compared exactly: these networks are only
// element-wise sums, products and conversions, which OpenVINO runs in float32 even where the CPU has
// bfloat16 (it lowers convolutions and matrix products; a compiled model reports the precision per
// operation), and their values are exact in float32.
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>

#include <set>

#include <gtest/gtest.h>

#include "graph/Files.h"
#include "support/NodeHarness.h"
#include "support/TestSupport.h"

namespace vindral {
namespace {

using test::NodeHarness;
using test::tensorOf;

// Factors and offsets of the "affine" model, one per channel of interleaved data, used to compute
// the expected values.
const float kScale[] = {1.0f, 2.0f, 3.0f};
const float kBias[] = {0.5f, -1.0f, 2.0f};

// Opened as binary so that no byte is translated on the way. A missing or empty file is recorded
// as a test failure and yields an empty string.
std::string readModel(const std::string& file) {
  std::ifstream in(std::filesystem::path(VINDRAL_TEST_MODELS) / file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  EXPECT_FALSE(bytes.str().empty()) << file;
  return bytes.str();
}

// The parameter of the suite below: what differs between the runtimes when a test writes model
// files and builds a configuration.
struct Runtime {
  const char* label;
  int backendType;
  const char* extension;  // the model file; OpenVINO's weights follow as ".bin"
  bool weights;
};
// GoogleTest finds this by argument lookup and prints the label in failure messages instead of the
// struct's raw bytes.
void PrintTo(const Runtime& runtime, std::ostream* out) {
  *out << runtime.label;
}
const Runtime kOpenVino{"OpenVINO", 3, ".xml", true};
const Runtime kTfLite{"TensorFlowLite", 0, ".tflite", false};

/// The model files of `model` for `runtime` in `dir`, with the marker in front when `marked`; the JSON list
/// of their names.
std::string placeModel(const test::TempDir& dir, const Runtime& runtime, const std::string& model,
                       bool marked) {
  // The marker goes in front of the model and of the weights alike, each file carrying its own.
  const std::string prefix = marked ? std::string(kModelMarker) : "";
  const std::string file = (marked ? "marked-" : "") + model + runtime.extension;
  dir.write(file, prefix + readModel(model + runtime.extension));
  // The result is a complete JSON array, pasted as it is after "modelFileNames". The model comes
  // first and the weights second.
  if (!runtime.weights) return "[\"" + file + "\"]";
  const std::string weights = (marked ? "marked-" : "") + model + ".bin";
  dir.write(weights, prefix + readModel(model + ".bin"));
  return "[\"" + file + "\", \"" + weights + "\"]";
}

/// Writes the files of `model` for `runtime` into `dir`; the inference node's configuration naming them.
std::string inferenceConfig(const test::TempDir& dir, const Runtime& runtime, const std::string& model) {
  // Only writes the files and names them. The node finds them through its stream, so offerFiles
  // must follow with the same directory, runtime and model before the first run.
  const std::string file = model + runtime.extension;
  dir.write(file, readModel(file));
  std::string names = "\"" + file + "\"";
  if (runtime.weights) {
    dir.write(model + ".bin", readModel(model + ".bin"));
    names += ", \"" + model + ".bin\"";
  }
  return R"({"nodeType": "InferenceNode", "backendType": )" + std::to_string(runtime.backendType) +
         R"(, "modelFileNames": [)" + names + "]}";
}

/// Puts the paths of the files that inferenceConfig wrote into the node's stream, as a graph does.
void offerFiles(NodeHarness& node, const test::TempDir& dir, const Runtime& runtime,
                const std::string& model) {
  // The stream key must equal the name listed in "modelFileNames"; the value is the full path in
  // UTF-16.
  const std::string file = model + runtime.extension;
  node.stream.setWString(file, (dir.path() / file).u16string());
  if (runtime.weights) node.stream.setWString(model + ".bin", (dir.path() / (model + ".bin")).u16string());
}

// Index i belongs to channel i % 3. A second-channel value of 7, for example, gives 7 * 2 - 1 =
// 13.
std::vector<float> affine(const std::vector<unsigned char>& pixels) {
  std::vector<float> y;
  for (size_t i = 0; i < pixels.size(); ++i)
    y.push_back(static_cast<float>(pixels[i]) * kScale[i % 3] + kBias[i % 3]);
  return y;
}

// Runs each test below once per runtime. The graph, its temporary directory, create() and the
// captured log come from GraphTest.
class BothRuntimes : public test::GraphTest, public ::testing::WithParamInterface<Runtime> {
 protected:
  // Asks for the element count first and sizes the buffer by it, since getOutputFloats is given no
  // length. A negative count is taken as 0, as the cast to size_t would otherwise ask for a huge
  // vector.
  std::vector<float> floats(const char* name) {
    int32_t count = 0;
    EXPECT_EQ(graph->getOutputSize(name, &count), 0) << name;
    std::vector<float> values(static_cast<size_t>(std::max(count, 0)));
    EXPECT_EQ(graph->getOutputFloats(name, values.data()), 0);
    return values;
  }
};

TEST_P(BothRuntimes, AnImageGoesThroughTheModelAndBackToFloatsWhateverItsSize) {
  // Both passes must give the same numbers, so a marker in front of the files may not change the
  // result.
  for (const bool marked : {false, true}) {
    const std::string files = placeModel(dir, GetParam(), "affine", marked);
    ASSERT_EQ(
        create(test::sequenceConfig(
            {"toMat", "pack", "infer", "unpack"},
            R"("toMat": {"nodeType": "LoadModelNode", "action": "imageToMat"},
                     "pack": {"nodeType": "CVMatToTensorNode", "name": "x", "layout": ["n", "h", "w", "c"]},
                     "infer": {"nodeType": "InferenceNode", "backendType": )" +
                std::to_string(GetParam().backendType) + R"(, "modelFileNames": )" + files + R"(},
                     "unpack": {"nodeType": "TensorToFloatVecNode", "index": 4})",
            R"("toMat": {"input": ["image"], "output": ["mat"]}, "pack": {"input": ["mat"], "output": ["x"]},
                     "infer": {"input": ["x"], "output": ["y"]}, "unpack": {"input": ["y"], "output": ["values"]})",
            R"("image")")),
        0);
    // The input shape changes between runs, and the model follows.
    for (const auto& [height, width] : {std::pair{2, 4}, std::pair{3, 5}, std::pair{2, 4}}) {
      // The sizes give 24, 45 and again 24 values. Going back to the first shape shows that the
      // model can shrink again as well as grow.
      std::vector<unsigned char> pixels(static_cast<size_t>(height * width * 3));
      // Since 7 and 251 share no factor, the values do not repeat within these lengths, and a
      // moved or swapped pixel changes the result. They also stay below 256.
      for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>(i * 7 % 251);
      const InputDesc image = test::imageDesc(pixels.data(), height, width, 3);
      ASSERT_EQ(graph->setInput("image", &image), 0);
      ASSERT_EQ(graph->run(), 0) << test::errorText(*graph);
      EXPECT_EQ(floats("values"), affine(pixels)) << height << "x" << width << (marked ? " marked" : "");
    }
  }
}

TEST_P(BothRuntimes, TwoInputsFeedTheModelInOrderAndTwoOutputsComeBackInOrder) {
  const std::string files = placeModel(dir, GetParam(), "twoio", false);
  // The inference node has two inputs and two outputs here. Each unpacking node picks its record
  // with tensorIndex from the list stored under its input name: 0 is the sum, 1 the product.
  ASSERT_EQ(create(test::sequenceConfig(
                {"matA", "matB", "packA", "packB", "infer", "sum", "prod"},
                R"("matA": {"nodeType": "LoadModelNode", "action": "imageToMat"},
                   "matB": {"nodeType": "LoadModelNode", "action": "imageToMat"},
                   "packA": {"nodeType": "CVMatToTensorNode", "name": "a", "layout": ["n", "c", "h", "w"]},
                   "packB": {"nodeType": "CVMatToTensorNode", "name": "b", "layout": ["n", "c", "h", "w"]},
                   "infer": {"nodeType": "InferenceNode", "backendType": )" +
                    std::to_string(GetParam().backendType) + R"(, "modelFileNames": )" + files + R"(},
                   "sum": {"nodeType": "TensorToFloatVecNode", "index": 4, "tensorIndex": 0},
                   "prod": {"nodeType": "TensorToFloatTwoDimVecNode", "rowsIndex": 2, "colsIndex": 3, "index": 4,
                            "tensorIndex": 1})",
                R"("matA": {"input": ["a"], "output": ["ma"]}, "matB": {"input": ["b"], "output": ["mb"]},
                   "packA": {"input": ["ma"], "output": ["ta"]}, "packB": {"input": ["mb"], "output": ["tb"]},
                   "infer": {"input": ["ta", "tb"], "output": ["out0", "out1"]},
                   "sum": {"input": ["out0"], "output": ["sum"]}, "prod": {"input": ["out1"], "output": ["prod"]})",
                R"("a", "b")")),
            0);
  // Each image is 1 row of 4 single-channel pixels, so the layout gives dims 1, 1, 1, 4. The
  // product node takes its rows from dim 2 and its columns from dim 3, hence the leading 1 and 4
  // in the expected table.
  const unsigned char a[] = {1, 2, 3, 4}, b[] = {10, 20, 30, 40};
  const InputDesc da = test::imageDesc(a, 1, 4, 1), db = test::imageDesc(b, 1, 4, 1);
  ASSERT_EQ(graph->setInput("a", &da), 0);
  ASSERT_EQ(graph->setInput("b", &db), 0);
  ASSERT_EQ(graph->run(), 0) << test::errorText(*graph);
  // Element by element: 1 + 10 = 11 up to 4 + 40 = 44.
  EXPECT_EQ(floats("sum"), (std::vector<float>{11, 22, 33, 44}));
  // A float table reads as its row count, then per row its size and values.
  EXPECT_EQ(floats("prod"), (std::vector<float>{1, 4, 10, 40, 90, 160}));
}

TEST_P(BothRuntimes, OutputRecordsCarryTheRuntimesNamesShapesAndTypes) {
  NodeHarness infer(inferenceConfig(dir, GetParam(), "affine"), {"x"}, {"y"});
  offerFiles(infer, dir, GetParam(), "affine");
  // Thirty ones in dims 1, 2, 5, 3. Height and width differ, so swapped dims in the output would
  // be noticed.
  infer.stream.set("x", tensorOf(std::vector<float>(size_t{2} * 5 * 3, 1.0f), {1, 2, 5, 3}));
  // The host's new-handler is set aside while the runtime loads and runs, and is back afterwards.
  const std::new_handler host = [] { throw std::bad_alloc(); };
  // Keeps the handler that was active before, so that the test can put it back.
  const std::new_handler previous = std::set_new_handler(host);
  ASSERT_EQ(infer.run(), 0) << infer.error();
  // set_new_handler returns the handler it replaces, so this one call both checks that the host's
  // handler is active again and restores the earlier one.
  EXPECT_EQ(std::set_new_handler(previous), host);
  TensorVec outputs;
  ASSERT_TRUE(infer.stream.get("y", outputs));
  ASSERT_EQ(outputs.size(), 1u);
  // This is the model's own name for its output. The stream name happens to be the same here; the
  // OpenVINO type test below reads "i32" from a record stored under "y".
  EXPECT_EQ(outputs[0].name, "y");
  EXPECT_EQ(std::vector<int32_t>(outputs[0].params.dims, outputs[0].params.dims + 4),
            (std::vector<int32_t>{1, 2, 5, 3}));
  EXPECT_EQ(outputs[0].params.type, TensorType_Float32);
  EXPECT_EQ(outputs[0].params.elemSize, 4);
  std::vector<float> expected;
  // With ones as input the three channels give 1.5, 1 and 5, repeated ten times.
  for (int i = 0; i < 30; ++i) expected.push_back(kScale[i % 3] + kBias[i % 3]);
  EXPECT_EQ(test::valuesOf<float>(outputs[0]), expected);
}

TEST_P(BothRuntimes, OutputsHeldAcrossRunsKeepTheirValues) {
  NodeHarness infer(inferenceConfig(dir, GetParam(), "affine"), {"x"}, {"y"});
  offerFiles(infer, dir, GetParam(), "affine");
  // The result for six equal inputs x in two pixels of three channels: x = 2 gives 2.5, 3, 8, 2.5,
  // 3, 8.
  auto expected = [](float x) {
    std::vector<float> y;
    for (int i = 0; i < 6; ++i) y.push_back(x * kScale[i % 3] + kBias[i % 3]);
    return y;
  };
  // Each run's records stay held while the next runs on inputs of the same shape; none may change.
  std::vector<TensorVec> held;
  // Every run uses another input value, so a record that still pointed into memory the runtime
  // writes again would show a later run's numbers.
  for (int run = 0; run < 7; ++run) {
    infer.stream.set("x", tensorOf(std::vector<float>(6, static_cast<float>(run)), {1, 1, 2, 3}));
    ASSERT_EQ(infer.run(), 0) << infer.error();
    // Fetches into a new element, which leaves the lists of the earlier runs untouched and their
    // buffers held.
    held.emplace_back();
    ASSERT_TRUE(infer.stream.get("y", held.back()));
    // Checks all records so far after every run, not only the newest, since a buffer could be
    // reused several runs later.
    for (int r = 0; r <= run; ++r)
      EXPECT_EQ(test::valuesOf<float>(held[static_cast<size_t>(r)][0]), expected(static_cast<float>(r)))
          << "run " << r << " after run " << run;
  }
  // Let go, the runs go on as before.
  held.clear();
  // The stream holds the last run's records too, so clearing the vector alone would leave one set
  // of buffers in use.
  infer.stream.erase("y");
  for (int run = 0; run < 3; ++run) {
    infer.stream.set("x", tensorOf(std::vector<float>(6, 9.0f), {1, 1, 2, 3}));
    ASSERT_EQ(infer.run(), 0) << infer.error();
    TensorVec outputs;
    ASSERT_TRUE(infer.stream.get("y", outputs));
    EXPECT_EQ(test::valuesOf<float>(outputs[0]), expected(9.0f));
  }
  // A record outlives the node and its runtime.
  TensorVec kept;
  {
    // The harness is destroyed at the end of this block, and its node and stream with it. Reading
    // the record afterwards works only if it keeps its memory alive by itself. Input 5 gives 5.5,
    // 9 and 17.
    NodeHarness other(inferenceConfig(dir, GetParam(), "affine"), {"x"}, {"y"});
    offerFiles(other, dir, GetParam(), "affine");
    other.stream.set("x", tensorOf(std::vector<float>(6, 5.0f), {1, 1, 2, 3}));
    ASSERT_EQ(other.run(), 0) << other.error();
    ASSERT_TRUE(other.stream.get("y", kept));
  }
  EXPECT_EQ(test::valuesOf<float>(kept[0]), expected(5.0f));
}

// One way for a model to be unusable. An empty message accepts whatever text the run reports, as
// long as there is one.
struct LoadFailure {
  std::string label;
  std::string modelBytes;  // the model file's content; empty: no file names at all
  std::string message;
};

TEST_P(BothRuntimes, BrokenOrMissingModelsFailEveryRunWithAText) {
  const Runtime& runtime = GetParam();
  const std::string model = readModel(std::string("affine") + runtime.extension);
  // The marker alone leaves no content once it is taken off. The truncated file is the first half
  // of a real model, so its beginning is still valid and the fault lies further in.
  const std::vector<LoadFailure> cases = {
      {"no file names", "", "model_path is invalid !!"},
      {"only the marker", std::string(kModelMarker), "model content is invalid !!"},
      {"truncated", model.substr(0, model.size() / 2), ""},
      {"garbage", std::string(300, 'x') + std::string(1000, '\x7f'), ""},
  };
  for (const LoadFailure& c : cases) {
    dir.write("model", c.modelBytes);
    // Empty content selects an empty name list, so the file just written is not referred to.
    // OpenVINO otherwise needs a second name for its weights.
    const std::string names = c.modelBytes.empty() ? "[]"
                              : runtime.weights    ? R"(["model", "w"])"
                                                   : R"(["model"])";
    NodeHarness infer(R"({"nodeType": "InferenceNode", "backendType": )" +
                          std::to_string(runtime.backendType) + R"(, "modelFileNames": )" + names + "}",
                      {"x"}, {"y"});
    infer.stream.setWString("model", (dir.path() / "model").u16string());
    // The weights are intact, which leaves the model file as the only cause of failure.
    dir.write("w", readModel("affine.bin"));
    infer.stream.setWString("w", (dir.path() / "w").u16string());
    // A failed load must not count as done: each later run has to fail with the same code and
    // report a text again.
    for (int run = 0; run < 3; ++run) {
      infer.stream.set("x", tensorOf(std::vector<float>(6, 1.0f), {1, 1, 2, 3}));
      EXPECT_EQ(infer.run(), 8) << c.label;
      EXPECT_NE(infer.error(), "") << c.label;
      if (!c.message.empty()) {
        EXPECT_EQ(infer.error(), c.message) << c.label;
      }
      infer.clearError();
    }
  }
  // The load steps report under the backend's initInternal, the steps' own helpers notwithstanding.
  const std::set<std::string> loadTexts = {"fail to create model !!", "fail to create options !!",
                                           "fail to create interpreter !!", "read model is  failed!!"};
  // Only entries with one of these texts are looked at; others may come from any function.
  for (const auto& entry : log.entries())
    if (loadTexts.contains(entry.text)) {
      // Comparing the end of the name lets the same check hold for either backend class.
      EXPECT_TRUE(entry.function.ends_with("Backend::initInternal")) << entry.function;
    }
}

// The label becomes the last part of the test name, as in Runtimes/BothRuntimes.X/OpenVINO.
// GoogleTest allows only letters, digits and underscores there and wants the names unique, which a
// new label must respect.
INSTANTIATE_TEST_SUITE_P(Runtimes, BothRuntimes, ::testing::Values(kOpenVino, kTfLite),
                         [](const auto& param) { return std::string(param.param.label); });

TEST(OpenVinoBackend, GivesIntegerOutputsWithTheirTypesAndRefusesOthers) {
  test::TempDir dir;
  test::CapturedLog log;
  NodeHarness types(inferenceConfig(dir, kOpenVino, "types"), {"x"}, {"y"});
  offerFiles(types, dir, kOpenVino, "types");
  // Each output is the input plus one in a different integer type, so 1 to 4 become 2 to 5 three
  // times over.
  types.stream.set("x", tensorOf(std::vector<float>{1, 2, 3, 4}, {1, 4, 1, 1}));
  ASSERT_EQ(types.run(), 0) << types.error();
  TensorVec outputs;
  ASSERT_TRUE(types.stream.get("y", outputs));
  // All outputs of the model arrive as one list under the single stream name, in the model's
  // order.
  ASSERT_EQ(outputs.size(), 3u);
  EXPECT_EQ(outputs[0].name, "i32");
  EXPECT_EQ(outputs[0].params.type, TensorType_Int32);
  EXPECT_EQ(outputs[0].params.elemSize, 4);
  EXPECT_EQ(test::valuesOf<int32_t>(outputs[0]), (std::vector<int32_t>{2, 3, 4, 5}));
  EXPECT_EQ(outputs[1].params.type, TensorType_UInt8);
  EXPECT_EQ(test::valuesOf<uint8_t>(outputs[1]), (std::vector<uint8_t>{2, 3, 4, 5}));
  EXPECT_EQ(outputs[2].params.type, TensorType_Int8);
  // Element size follows the type: 1 byte here, 4 for the int32 output above.
  EXPECT_EQ(outputs[2].params.elemSize, 1);
  EXPECT_EQ(std::vector<int32_t>(outputs[2].params.dims, outputs[2].params.dims + 4),
            (std::vector<int32_t>{1, 4, 1, 1}));

  // These models fail while their outputs are turned into records: one for its element type, the
  // other for having more dims than the four a record can hold.
  const std::pair<const char*, const char*> refused[] = {
      {"wide", "Unsupported tensor data type !!"},
      {"rank5", "output tensor dims is greater than 4!!"},
  };
  for (const auto& [model, message] : refused) {
    NodeHarness infer(inferenceConfig(dir, kOpenVino, model), {"x"}, {"y"});
    offerFiles(infer, dir, kOpenVino, model);
    infer.stream.set("x", tensorOf(std::vector<float>{1, 2, 3, 4}, {1, 4, 1, 1}));
    EXPECT_EQ(infer.run(), 8) << model;
    // The backend's text is what the caller gets as the error; the node's own message about the
    // failed step appears in the log.
    EXPECT_EQ(infer.error(), message);
    EXPECT_TRUE(log.has("Inference node getOutputsTensors failed!"));
  }
}

TEST(OpenVinoBackend, RefusesInputsThatAreNotFourByteElementsAndALoadWithoutWeights) {
  test::TempDir dir;
  NodeHarness infer(inferenceConfig(dir, kOpenVino, "affine"), {"x"}, {"y"});
  offerFiles(infer, dir, kOpenVino, "affine");
  // Six single-byte values. tensorOf takes the element size from the vector's type, so the record
  // says 1 and is refused although its dims suit the model.
  infer.stream.set("x", tensorOf(std::vector<unsigned char>(6, 1), {1, 1, 2, 3}));
  EXPECT_EQ(infer.run(), 8);
  EXPECT_EQ(infer.error(), "input tensor elemSize is not 4!!");

  // A zero-size output is an empty record, not a failure.
  infer.clearError();
  // The dims multiply to 0 elements and the buffer is empty. The output must keep the 0 in its
  // dims, which tells an empty result from an absent one.
  infer.stream.set("x", tensorOf(std::vector<float>{}, {1, 0, 2, 3}));
  ASSERT_EQ(infer.run(), 0) << infer.error();
  TensorVec outputs;
  ASSERT_TRUE(infer.stream.get("y", outputs));
  EXPECT_EQ(outputs[0].params.dims[1], 0);
  EXPECT_EQ(outputs[0].data.size(), 0u);

  // The weights file lies in the same directory, written by inferenceConfig above, but the
  // configuration does not name it. The backend does not look for it by itself.
  NodeHarness single(R"({"nodeType": "InferenceNode", "backendType": 3, "modelFileNames": ["affine.xml"]})",
                     {"x"}, {"y"});
  single.stream.setWString("affine.xml", (dir.path() / "affine.xml").u16string());
  // The second run must report the missing weights again, so the failed load is not mistaken for a
  // finished one.
  for (int run = 0; run < 2; ++run) {
    single.stream.set("x", tensorOf(std::vector<float>(6, 1.0f), {1, 1, 2, 3}));
    EXPECT_EQ(single.run(), 8);
    EXPECT_EQ(single.error(), "paramsPath is invalid !!");
  }
}

TEST(TfLiteBackend, ChecksRecordSizesAgainstTheRuntimesAndRunsWordIndices) {
  test::TempDir dir;
  NodeHarness infer(inferenceConfig(dir, kTfLite, "affine"), {"x"}, {"y"});
  offerFiles(infer, dir, kTfLite, "affine");
  // The last argument overrides the element size. The buffer has the 24 bytes the runtime expects,
  // but the dims times the stated size give only 6, and it is this product that is checked.
  infer.stream.set("x", tensorOf(std::vector<float>(6, 1.0f), {1, 1, 2, 3}, 1));
  EXPECT_EQ(infer.run(), 8);
  EXPECT_EQ(infer.error(), "inputs tensor inputDataSize != dataByteSize !!");

  // A dimension of 0 is recorded as 1, which the runtime's byte size then contradicts.
  infer.clearError();
  // The input that OpenVINO accepts is refused here: with 1 in place of 0 the output counts as 1 *
  // 1 * 2 * 3 * 4 = 24 bytes, against the runtime's 0.
  infer.stream.set("x", tensorOf(std::vector<float>{}, {1, 0, 2, 3}));
  EXPECT_EQ(infer.run(), 8);
  EXPECT_EQ(infer.error(), "dimsSize != dataByteSize!!");

  // The runtime's refusal to resize is that step's failure, not a run on the old shape.
  infer.clearError();
  // The negative dim goes to the runtime's resize step, which rejects it before any data is copied
  // in or the model runs.
  infer.stream.set("x", tensorOf(std::vector<float>(6, 1.0f), {1, -1, 2, 3}));
  EXPECT_EQ(infer.run(), 8);
  EXPECT_EQ(infer.error(), "fail to resize input tensor !!");

  // The model has one input while the node is wired to two names. Both records are present and
  // well formed, so only their number can be the reason for the refusal.
  NodeHarness twoInputs(inferenceConfig(dir, kTfLite, "affine"), {"x", "z"}, {"y"});
  offerFiles(twoInputs, dir, kTfLite, "affine");
  twoInputs.stream.set("x", tensorOf(std::vector<float>(6, 1.0f), {1, 1, 2, 3}));
  twoInputs.stream.set("z", tensorOf(std::vector<float>(6, 1.0f), {1, 1, 2, 3}));
  EXPECT_EQ(twoInputs.run(), 8);
  EXPECT_EQ(twoInputs.error(), "input number is wrong !!");
}

// Adds nothing to GraphTest; it gives the test below a suite name of its own, outside the runtime
// parameters.
class WordsGraph : public test::GraphTest {};

TEST_F(WordsGraph, WordIndicesGoThroughTheModelAsInts) {
  // Uses the marked file, so this also covers loading a model behind the marker with integer
  // input.
  const std::string files = placeModel(dir, kTfLite, "words", true);
  ASSERT_EQ(
      create(test::sequenceConfig(
          {"ints", "pack", "infer", "unpack"},
          R"("ints": {"nodeType": "LoadModelNode", "action": "wordsToInts"},
                   "pack": {"nodeType": "Int32VectorToTensorNode", "name": "ids", "layout": ["n", "c", "h", "w"]},
                   "infer": {"nodeType": "InferenceNode", "backendType": 0, "modelFileNames": )" +
              files + R"(},
                   "unpack": {"nodeType": "TensorToFloatVecNode", "index": 4})",
          R"("ints": {"input": ["words"], "output": ["ints"]}, "pack": {"input": ["ints"], "output": ["t"]},
                   "infer": {"input": ["t"], "output": ["y"]}, "unpack": {"input": ["y"], "output": ["scores"]})",
          R"("words")")),
      0);
  // Lists of 5 and then 2 words make the model's input change length between runs, and the second
  // has a negative index, which must arrive with its sign.
  for (const std::vector<int32_t>& words :
       {std::vector<int32_t>{4, 8, 1, 0, 3}, std::vector<int32_t>{-6, 7}}) {
    // The description is built from a pointer into the list, which stays in place until the run is
    // over.
    const InputDesc desc = test::wordsDesc(words.data(), static_cast<int>(words.size()));
    ASSERT_EQ(graph->setInput("words", &desc), 0);
    ASSERT_EQ(graph->run(), 0) << test::errorText(*graph);
    // The count is read anew after each run, because the output has as many values as there were
    // words.
    int32_t count = 0;
    ASSERT_EQ(graph->getOutputSize("scores", &count), 0);
    std::vector<float> scores(static_cast<size_t>(count));
    ASSERT_EQ(graph->getOutputFloats("scores", scores.data()), 0);
    std::vector<float> expected;
    // The model halves each index: 4 gives 2, 1 gives 0.5 and -6 gives -3, all exact in float32.
    for (const int32_t w : words) expected.push_back(static_cast<float>(w) * 0.5f);
    EXPECT_EQ(scores, expected);
  }
}

}  // namespace
}  // namespace vindral
