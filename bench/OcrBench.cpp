// The greedy decoder's best-class search beside a plain maximum scan of the same scores, and the decoding
// rule computed literally (an exponential per class), on a recogniser's output of 80 steps × 8000 classes.
#include <cmath>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "ocr/decode/CtcDecode.h"

namespace {

constexpr int kSteps = 80;
constexpr int kClasses = 8000;

const std::vector<float>& scores() {
  static const std::vector<float> values = [] {
    std::mt19937 random(11);
    std::uniform_real_distribution<float> uniform(0.0f, 1e-4f);
    std::vector<float> v(static_cast<size_t>(kSteps) * kClasses);
    for (float& s : v) s = uniform(random);
    // Every other step is unsure, as a recogniser's often are: its best score is low enough that earlier
    // scores may tie with it, and the tie search runs.
    for (int t = 0; t < kSteps; ++t)
      v[static_cast<size_t>(t) * kClasses + static_cast<size_t>(t * 97 % kClasses)] = t % 2 ? 0.2f : 0.9f;
    return v;
  }();
  return values;
}

void GreedyBestClass(benchmark::State& state) {
  const float* data = scores().data();
  for (auto _ : state)
    for (int t = 0; t < kSteps; ++t)
      benchmark::DoNotOptimize(
          vindral::ocr::greedyBestClass(data + static_cast<ptrdiff_t>(t) * kClasses, kClasses));
}
BENCHMARK(GreedyBestClass);

void Baseline_PlainMaximumScan(benchmark::State& state) {
  const float* data = scores().data();
  for (auto _ : state)
    for (int t = 0; t < kSteps; ++t) {
      const float* step = data + static_cast<ptrdiff_t>(t) * kClasses;
      int best = 0;
      for (int c = 1; c < kClasses; ++c)
        if (step[c] > step[best]) best = c;
      benchmark::DoNotOptimize(best);
    }
}
BENCHMARK(Baseline_PlainMaximumScan);

void Baseline_LiteralExponentialRule(benchmark::State& state) {
  const float* data = scores().data();
  for (auto _ : state)
    for (int t = 0; t < kSteps; ++t) {
      const float* step = data + static_cast<ptrdiff_t>(t) * kClasses;
      float max = step[0];
      for (int c = 1; c < kClasses; ++c) max = std::max(max, step[c]);
      int best = 0;
      float bestValue = -1;
      for (int c = 0; c < kClasses; ++c) {
        const float value = std::exp(step[c] - max);
        if (value > bestValue) bestValue = value, best = c;
      }
      benchmark::DoNotOptimize(best);
    }
}
BENCHMARK(Baseline_LiteralExponentialRule);

}  // namespace
