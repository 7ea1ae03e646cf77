// A whole page through the example's graphs, warm: detection, then per line its cut, direction and text.
#include <cstdlib>
#include <filesystem>

#include <benchmark/benchmark.h>

#include "PageReader.h"
#include "ocr/PageRenderer.h"

namespace {

std::u16string modelFolder() {
  const char* cache = std::getenv("XDG_CACHE_HOME");
  const char* home = std::getenv("HOME");
  const std::filesystem::path base =
      cache && *cache ? std::filesystem::path(cache) : std::filesystem::path(home ? home : ".") / ".cache";
  return (base / "vindral" / "ocr-models-1.4.2").u16string();
}

void OcrWholePage(benchmark::State& state) {
  const std::filesystem::path configs = VINDRAL_OCR_CONFIGS;
  vindral::example::PageReader reader({configs.u16string(), modelFolder()}, configs);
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
