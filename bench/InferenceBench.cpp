// A graph of pack, infer and unpack beside the runtime called directly with the same calls, for each backend,
// on a model of convolutions that takes a few milliseconds; and the resident memory of 2,000 runs whose
// input width changes from run to run, beside the growth of the same loop of direct calls.
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include <benchmark/benchmark.h>

#include "BenchShared.h"
#include "DirectRuntime.h"
#include "graph/Executor.h"
#include "graph/Node.h"

namespace vindral::bench {

namespace {

// The input side of the benchmark model of each runtime (see the test models' script).
constexpr int kTfLiteSize = 96;
constexpr int kOpenVinoSize = 128;
const std::filesystem::path kModels = VINDRAL_BENCH_MODELS;

/// Start, pack (matrix to tensor), infer, unpack (tensor to floats) and final, run by the sequential
/// executor over a stream of its own, as a graph runs them.
class Pipeline {
 public:
  Pipeline(int backendType, const std::vector<std::string>& files) {
    std::string names;
    for (const std::string& file : files) names += (names.empty() ? "\"" : ", \"") + file + "\"";
    const std::string nodes = R"({
      "start": {"nodeType": "StartNode"},
      "pack": {"nodeType": "CVMatToTensorNode", "name": "x", "layout": ["n", "h", "w", "c"]},
      "infer": {"nodeType": "InferenceNode", "backendType": )" +
                              std::to_string(backendType) + R"(, "modelFileNames": [)" + names + R"(]},
      "unpack": {"nodeType": "TensorToFloatVecNode", "index": 4},
      "final": {"nodeType": "FinalNode"}})";
    const std::string executor =
        R"({"sequence": ["start", "pack", "infer", "unpack", "final"], "dataStream": {
      "pack": {"input": ["image"], "output": ["x"]}, "infer": {"input": ["x"], "output": ["y"]},
      "unpack": {"input": ["y"], "output": ["values"]}}})";
    const std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    Json::Value nodeConfigs, executorConfig;
    if (!reader->parse(nodes.data(), nodes.data() + nodes.size(), &nodeConfigs, nullptr) ||
        !reader->parse(executor.data(), executor.data() + executor.size(), &executorConfig, nullptr))
      throw std::runtime_error("the benchmark's configuration does not parse");
    std::vector<std::shared_ptr<Node>> made;
    for (const std::string& name : nodeConfigs.getMemberNames()) {
      ConfigMap config;
      jsonObjectToMap(nodeConfigs[name], config);
      std::shared_ptr<Node> node = createNode(config);
      if (!node) return;
      node->setName(name);
      node->setErrorMsg(m_errors);
      made.push_back(std::move(node));
    }
    ConfigMap config;
    jsonObjectToMap(executorConfig, config);
    m_executor.setErrorMsg(m_errors);
    m_ready = m_executor.init(made, config) == 0;
    for (const std::string& file : files) m_paths.emplace_back(file, (kModels / file).u16string());
  }

  bool ready() const { return m_ready; }
  const char* error() const { return m_errors->text(); }

  /// One run over `image`; the output floats are left in `values`.
  bool run(const cv::Mat& image, FloatVec& values) {
    m_stream.setMat("image", image);
    for (const auto& [name, path] : m_paths) m_stream.setWString(name, path);
    return m_executor.run(m_stream) == 0 && m_stream.take("values", values);
  }

 private:
  std::shared_ptr<ErrorMsg> m_errors = std::make_shared<ErrorMsg>();
  SequentialExecutor m_executor;
  DataStream m_stream;
  std::vector<std::pair<std::string, std::u16string>> m_paths;
  bool m_ready = false;
};

cv::Mat image(int height, int width) {
  cv::Mat mat(height, width, CV_32FC3);
  cv::randu(mat, 0.0f, 1.0f);
  return mat;
}

/// Alternates a graph run and a direct run on the same input, so that both see the same machine state, and
/// reports each one's time per run and the graph's overhead over the direct calls.
void compare(benchmark::State& state, int size, Pipeline& pipeline, DirectRuntime& direct) {
  const cv::Mat input = image(size, size);
  const int32_t dims[4] = {1, size, size, 3};
  FloatVec values;
  std::vector<float> directValues;
  using Clock = std::chrono::steady_clock;
  Clock::duration graphTime{}, directTime{};
  for (auto _ : state) {
    const auto t0 = Clock::now();
    if (!pipeline.run(input, values)) return state.SkipWithError(pipeline.error());
    const auto t1 = Clock::now();
    if (!direct.run(input.ptr<float>(), dims, &directValues)) return state.SkipWithError("direct run failed");
    const auto t2 = Clock::now();
    graphTime += t1 - t0;
    directTime += t2 - t1;
  }
  if (values != directValues) return state.SkipWithError("the graph and the direct calls disagree");
  const auto ms = [&](Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count() / static_cast<double>(state.iterations());
  };
  state.counters["graph_ms"] = ms(graphTime);
  state.counters["direct_ms"] = ms(directTime);
  state.counters["overhead_%"] = (ms(graphTime) / ms(directTime) - 1.0) * 100.0;
}

void tfLiteGraphVersusDirect(benchmark::State& state) {
  Pipeline pipeline(0, {"conv.tflite"});
  const auto direct = directTfLite((kModels / "conv.tflite").string());
  if (!pipeline.ready() || !direct) return state.SkipWithError("TensorFlow Lite set-up failed");
  compare(state, kTfLiteSize, pipeline, *direct);
}

void openVinoGraphVersusDirect(benchmark::State& state) {
  Pipeline pipeline(3, {"conv.xml", "conv.bin"});
  const auto direct = directOpenVino((kModels / "conv.xml").string(), (kModels / "conv.bin").string());
  if (!pipeline.ready() || !direct) return state.SkipWithError("OpenVINO set-up failed");
  compare(state, kOpenVinoSize, pipeline, *direct);
}

/// 2,000 runs of the affine model with widths that change on every run; the resident memory after the
/// first 100 (which warm the runtime up) beside the memory after the last. Then the same loop of the runtime
/// called directly, its own growth counted the same way, as the baseline.
void residentMemory(benchmark::State& state, int backendType, const std::vector<std::string>& files,
                    DirectRuntime* direct) {
  constexpr int kRuns = 2000, kWarmUp = 100;
  const int widths[] = {40, 97, 160, 64, 211, 128, 33, 256};
  std::vector<cv::Mat> inputs;
  for (const int width : widths) inputs.push_back(image(24, width));
  if (!direct) return state.SkipWithError("the direct runtime cannot be made");
  double warm = 0, last = 0, directWarm = 0, directLast = 0;
  for (auto _ : state) {
    Pipeline pipeline(backendType, files);
    if (!pipeline.ready()) return state.SkipWithError(pipeline.error());
    FloatVec values;
    for (int run = 0; run < kRuns; ++run) {
      if (!pipeline.run(inputs[static_cast<size_t>(run) % inputs.size()], values))
        return state.SkipWithError(pipeline.error());
      if (run + 1 == kWarmUp) warm = residentKb();
    }
    last = residentKb();
    std::vector<float> directValues;
    for (int run = 0; run < kRuns; ++run) {
      const cv::Mat& input = inputs[static_cast<size_t>(run) % inputs.size()];
      const int32_t dims[4] = {1, input.rows, input.cols, 3};
      if (!direct->run(input.ptr<float>(), dims, &directValues))
        return state.SkipWithError("direct run failed");
      if (run + 1 == kWarmUp) directWarm = residentKb();
    }
    directLast = residentKb();
  }
  state.counters["rss_after_100_kb"] = warm;
  state.counters["rss_after_2000_kb"] = last;
  state.counters["growth_kb"] = last - warm;
  state.counters["direct_growth_kb"] = directLast - directWarm;
}

void tfLiteMemory(benchmark::State& state) {
  residentMemory(state, 0, {"affine.tflite"}, directTfLite((kModels / "affine.tflite").string()).get());
}
void openVinoMemory(benchmark::State& state) {
  residentMemory(state, 3, {"affine.xml", "affine.bin"},
                 directOpenVino((kModels / "affine.xml").string(), (kModels / "affine.bin").string()).get());
}

}  // namespace

double residentKb() {
  std::ifstream statm("/proc/self/statm");
  double pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1024.0;
}

BENCHMARK(tfLiteGraphVersusDirect)
    ->Name("TfLiteGraphVersusDirect")
    ->MinTime(2.0)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(openVinoGraphVersusDirect)
    ->Name("OpenVinoGraphVersusDirect")
    ->MinTime(2.0)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(tfLiteMemory)->Name("TfLiteMemory")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(openVinoMemory)->Name("OpenVinoMemory")->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace vindral::bench
