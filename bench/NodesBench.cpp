// A model's pre-processing of a 1920 × 1080 image (input, resize, pad to 960 × 960, normalise, transpose
// to planes) through the graph, beside the same steps as plain OpenCV calls. One thread each.
#include <cstring>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <opencv2/imgproc.hpp>

#include "BenchFolder.h"
#include "vindral.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
// Both sides scale the longer edge to this: 1920 × 1080 becomes 960 × 540, and padding adds the
// remaining 420 rows.
constexpr int kSide = 960;
// Only the plain OpenCV side reads these two arrays; the graph's JSON repeats the numbers as
// literals, so a change must be made in both places.
constexpr double kMean[] = {0.485, 0.456, 0.406};
constexpr double kStd[] = {0.229, 0.224, 0.225};

cv::Mat sourceImage() {
  cv::Mat image(kHeight, kWidth, CV_8UC3);
  // The upper bound is exclusive, so bytes run from 0 to 255.
  cv::randu(image, 0, 256);
  return image;
}

/// The image library on one thread while it lives, for both sides of the comparison; the benchmarks after
/// get the library's threads back.
class OneOpenCvThread {
 public:
  OneOpenCvThread() { cv::setNumThreads(1); }
  ~OneOpenCvThread() { cv::setNumThreads(m_saved); }
  OneOpenCvThread(const OneOpenCvThread&) = delete;
  OneOpenCvThread& operator=(const OneOpenCvThread&) = delete;

 private:
  // This initialiser runs before the constructor's body, so it reads the thread count before that
  // drops to 1.
  const int m_saved = cv::getNumThreads();
};

void preprocessingGraph(benchmark::State& state) {
  // Declared first and so destroyed last: the single thread holds from graph creation until the
  // folder is removed.
  const OneOpenCvThread oneThread;
  const BenchFolder folder("vindral-nodes-bench-");
  vindral::GraphInterface* graph = folder.createGraph(R"({"node": {
      "start": {"nodeType": "StartNode"},
      "toMat": {"nodeType": "InputToCVMatNode"},
      "resize": {"nodeType": "ResizeNode", "width": 960, "height": 960, "equalProportion": true},
      "pad": {"nodeType": "PaddingNode", "width": 960, "height": 960, "borderType": 0, "makeBorderType": 1},
      "normalize": {"nodeType": "NormalizeByChannelNode", "rtype": 5, "scale": [0.485, 0.456, 0.406],
                    "bias": [0.229, 0.224, 0.225]},
      "transpose": {"nodeType": "TransposeNode", "count": 3},
      "final": {"nodeType": "FinalNode"}},
    "executor": {"executorType": "sequentialExecutor",
      "sequence": ["start", "toMat", "resize", "pad", "normalize", "transpose", "final"],
      "dataStream": {"toMat": {"input": ["image"], "output": ["mat"]},
                     "resize": {"input": ["mat"], "output": ["resized"]},
                     "pad": {"input": ["resized"], "output": ["padded"]},
                     "normalize": {"input": ["padded"], "output": ["normalized"]},
                     "transpose": {"input": ["normalized"], "output": ["planar"]}}}})");
  if (!graph) {
    state.SkipWithError("graph creation failed");
    return;
  }
  const cv::Mat image = sourceImage();
  // The descriptor points at the pixels of `image`, which stays alive until after the graph is
  // destroyed.
  const vindral::InputDesc input{vindral::InputKind_Image, 1, 0, image.data, 0, kHeight, kWidth, 3, 1, 0};
  // Set once, ahead of the loop, so the timing covers `run` alone.
  graph->setInput("image", &input);
  for (auto _ : state)
    if (graph->run() != 0) state.SkipWithError("run failed");
  destroyGraph(&graph);
}

void baselineOpenCV(benchmark::State& state) {
  const OneOpenCvThread oneThread;
  const cv::Mat image = sourceImage();
  for (auto _ : state) {
    // The inner Mat only borrows the pixels; `clone` makes each iteration pay for a copy of
    // 6,220,800 bytes.
    const cv::Mat source = cv::Mat(kHeight, kWidth, CV_8UC3, image.data).clone();
    cv::Mat resized, padded, converted, merged;
    // Multiplying first matters in integers: 1080 * 960 / 1920 is 540, while 960 / 1920 taken
    // first would be 0.
    cv::resize(source, resized, cv::Size(kSide, kHeight * kSide / kWidth), 0, 0, cv::INTER_LINEAR);
    cv::copyMakeBorder(resized, padded, 0, kSide - resized.rows, 0, kSide - resized.cols, cv::BORDER_CONSTANT,
                       cv::Scalar(0, 0, 0, 0));
    // Floats are needed before the arithmetic below, since 8-bit planes would round and saturate
    // the fractions and negatives.
    padded.convertTo(converted, CV_32F, 1, 0);
    std::vector<cv::Mat> planes;
    cv::split(converted, planes);
    // For example, 255 in channel 0 becomes (1 - 0.485) / 0.229, about 2.249.
    for (size_t c = 0; c < planes.size(); ++c)
      planes[c] = (planes[c] / 255.0 - cv::Scalar(kMean[c])) / kStd[c];
    cv::merge(planes, merged);
    std::vector<cv::Mat> channels;
    cv::split(merged, channels);
    // Serves as raw storage for three planes of 960 × 960 × 4 = 3,686,400 bytes laid end to end,
    // despite its interleaved type.
    cv::Mat planar(kSide, kSide, CV_32FC3);
    auto* out = planar.ptr<unsigned char>();
    for (const cv::Mat& channel : channels) {
      // One copy per plane works because `split` allocates each plane without gaps between rows.
      const size_t bytes = channel.total() * channel.elemSize();
      std::memcpy(out, channel.data, bytes);
      out += bytes;
    }
    benchmark::DoNotOptimize(planar.data);
  }
}

}  // namespace

BENCHMARK(preprocessingGraph)->Name("PreprocessingGraph")->Unit(benchmark::kMillisecond);
BENCHMARK(baselineOpenCV)->Name("Baseline_PreprocessingOpenCv")->Unit(benchmark::kMillisecond);
