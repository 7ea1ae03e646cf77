// A whole page through the example's graphs, warm: detection, then per line its cut, direction and text.
#include <cstdlib>
#include <filesystem>

#include <benchmark/benchmark.h>

#include "PageReader.h"
#include "ocr/PageRenderer.h"

namespace {

void OcrWholePage(benchmark::State& state) {
  const std::filesystem::path configs = VINDRAL_OCR_CONFIGS;
  vindral::example::PageReader reader({configs.u16string(), vindral::example::defaultModelFolder()}, configs);
  const vindral::test::Page page = vindral::test::renderPage(vindral::test::sampleLines());
  std::vector<vindral::example::Line> lines;
  std::string error;
  if (!reader.ready() || !reader.read(page.image, lines, error)) {
    state.SkipWithError("the OCR graphs cannot read the page");
    return;
  }
  for (auto _ : state) {
    reader.read(page.image, lines, error);
    benchmark::DoNotOptimize(lines.data());
  }
  state.counters["lines"] = static_cast<double>(lines.size());
}
BENCHMARK(OcrWholePage)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
