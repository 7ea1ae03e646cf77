// Resident memory over 10,000 runs of the OCR line graph on OpenVINO (a line's cut, its direction and its
// text), every tenth run given a bad input that fails it, beside the same loop calling the line graph's two
// models directly, with nothing in every tenth. Each side's growth is taken from the end of its warm-up to
// its last run.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "BenchShared.h"
#include "DirectRuntime.h"
#include "PageReader.h"
#include "ocr/PageRenderer.h"

namespace vindral::bench {

namespace {

constexpr int kWarmUp = 1000;
constexpr int kRuns = kWarmUp + 10000;
constexpr int kFailEvery = 10;
// The shapes the line graph gives its models (tests/ocr/configs/line-openvino.json): channels first.
constexpr int32_t kDirectionDims[4] = {1, 3, 48, 192};
constexpr int32_t kTextDims[4] = {1, 3, 48, 320};
// Lines short enough for the recogniser's width of 320 at its height of 48.
const std::vector<std::string> kLines{"Bay 3 at 7:15", "Total: 48.20", "Locker 9, code", "Wind 4 to 5",
                                      "North gate",    "Friday noon",  "Due 2 March",    "Blue folder"};

/// The outline words the line graph takes: the point count, then 2, x, y per point.
std::vector<int32_t> outlineWords(const example::Outline& outline) {
  std::vector<int32_t> words{static_cast<int32_t>(outline.size())};
  for (const cv::Point& p : outline) words.insert(words.end(), {2, p.x, p.y});
  return words;
}

/// What a failing run is given, in turn: too few corners, four corners on one point, no image at all.
enum class BadInput { FewCorners, OnePoint, NoImage };
constexpr BadInput kBadInputs[] = {BadInput::FewCorners, BadInput::OnePoint, BadInput::NoImage};

struct LineRuns {
  explicit LineRuns(const test::Page& rendered) : page(rendered) {
    std::vector<example::Line> lines;
    std::string error;
    if (!pageReader().ready() || !pageReader().read(page.image, lines, error)) return;
    for (const example::Line& line : lines)
      if (line.outline.size() == 4) outlines.push_back(outlineWords(line.outline));
  }

  /// One run of `graph`: a good line, or the bad input `bad`. Whether the run ended as it should.
  bool run(example::Graph& graph, size_t index, const BadInput* bad) const {
    const cv::Mat& image = page.image;
    const InputDesc pixels{InputKind_Image, 0, 0, image.data, 0, image.rows, image.cols, 3, 1, 0};
    std::vector<int32_t> words = outlines[index % outlines.size()];
    if (bad && *bad == BadInput::FewCorners) words = {3, 2, 10, 10, 2, 60, 10, 2, 60, 40};
    if (bad && *bad == BadInput::OnePoint) words = {4, 2, 30, 30, 2, 30, 30, 2, 30, 30, 2, 30, 30};
    const InputDesc outline{
        InputKind_Int32, 0, 0, words.data(), static_cast<int32_t>(words.size()), 0, 0, 0, 0, 0};
    if ((!bad || *bad != BadInput::NoImage) && graph->setInput("image", &pixels) != 0) return false;
    if (graph->setInput("outline", &outline) != 0) return false;
    if (graph->run() != 0) return bad != nullptr;
    example::readText(graph, "text");  // a host takes what it reads
    return !bad;
  }

  const test::Page& page;
  std::vector<std::vector<int32_t>> outlines;
};

void report(benchmark::State& state, double warm, double last) {
  state.counters["rss_warm_kb"] = warm;
  state.counters["rss_last_kb"] = last;
  state.counters["growth_kb"] = last - warm;
}

void OcrLineMemory(benchmark::State& state) {
  static const test::Page page = test::renderPage(kLines, {{24, 28}, 0, false, false});
  const LineRuns runs(page);
  const std::filesystem::path configs = VINDRAL_OCR_TEST_CONFIGS;
  const std::filesystem::path examples = VINDRAL_OCR_CONFIGS;
  example::Graph graph({examples.u16string(), example::defaultModelFolder()}, configs / "line-openvino.json");
  if (runs.outlines.empty() || !graph)
    return state.SkipWithError("the line graph or its lines cannot be made");
  double warm = 0, last = 0;
  int failed = 0;
  for (auto _ : state) {
    for (int i = 0; i < kRuns; ++i) {
      const BadInput* bad = i % kFailEvery == kFailEvery - 1 ? &kBadInputs[i / kFailEvery % 3] : nullptr;
      if (!runs.run(graph, static_cast<size_t>(i), bad))
        return state.SkipWithError(bad ? "a bad input did not fail" : graph.error().c_str());
      failed += bad ? 1 : 0;
      if (i + 1 == kWarmUp) warm = residentKb();
    }
    last = residentKb();
  }
  report(state, warm, last);
  state.counters["failed_runs"] = failed;
}

/// The baseline: the line graph's two models on inputs of its shapes, called directly in the same loop.
void Baseline_OcrLineModelsMemory(benchmark::State& state) {
  const std::filesystem::path folder = example::defaultModelFolder();
  auto load = [&](const char* name) {
    return directOpenVino((folder / (std::string(name) + ".xml")).string(),
                          (folder / (std::string(name) + ".bin")).string());
  };
  const std::unique_ptr<DirectRuntime> direction = load("direction"), text = load("recognition");
  if (!direction || !text) return state.SkipWithError("the models cannot be loaded");
  const std::vector<float> directionInput(size_t{3} * 48 * 192, 0.5f), textInput(size_t{3} * 48 * 320, 0.5f);
  std::vector<float> scores;
  double warm = 0, last = 0;
  for (auto _ : state) {
    for (int i = 0; i < kRuns; ++i) {
      if (i % kFailEvery != kFailEvery - 1 &&
          (!direction->run(directionInput.data(), kDirectionDims, &scores) ||
           !text->run(textInput.data(), kTextDims, &scores)))
        return state.SkipWithError("a direct run failed");
      if (i + 1 == kWarmUp) warm = residentKb();
    }
    last = residentKb();
  }
  report(state, warm, last);
}

}  // namespace

BENCHMARK(OcrLineMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Baseline_OcrLineModelsMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace vindral::bench
