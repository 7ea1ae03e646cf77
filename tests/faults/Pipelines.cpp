#include "Pipelines.h"

#include <algorithm>
#include <filesystem>
#include <iterator>

#include <opencv2/imgproc.hpp>

#include "support/TestSupport.h"

namespace vindral::test {

namespace {

std::u16string sourcePath(const char* relative) {
  return (std::filesystem::path(VINDRAL_SOURCE_DIR) / relative).u16string();
}

/// Dark text on a light ground.
cv::Mat textImage(int rows, int cols, const char* text) {
  cv::Mat image(rows, cols, CV_8UC3, cv::Scalar(235, 230, 225));
  cv::putText(image, text, {6, rows * 2 / 3}, cv::FONT_HERSHEY_SIMPLEX, 0.9, cv::Scalar(20, 20, 30), 2);
  return image;
}

}  // namespace

int Pipeline::create(GraphInterface** graph) const {
  const char16_t* names[4] = {};
  const size_t count = std::min(folders.size(), std::size(names));
  for (size_t i = 0; i < count; ++i) names[i] = folders[i].c_str();
  return createGraphByPath(names, static_cast<int32_t>(count), config.c_str(), graph);
}

int Pipeline::feed(GraphInterface& graph) const {
  const InputDesc pixels = imageDesc(image.data, image.rows, image.cols, 3);
  if (const int code = graph.setInput("image", &pixels)) return code;
  if (!text.empty()) {
    const InputDesc words = textDesc(text.data(), static_cast<int>(text.size()));
    if (const int code = graph.setInput("text", &words)) return code;
  }
  if (!outline.empty()) {
    const InputDesc points = wordsDesc(outline.data(), static_cast<int>(outline.size()));
    if (const int code = graph.setInput("outline", &points)) return code;
  }
  return 0;
}

Pipeline modelFreePipeline() {
  return {{sourcePath("tests/faults/configs")},
          sourcePath("tests/faults/configs/pipeline.json"),
          textImage(48, 160, "Fail 1 in n"),
          std::u16string(u"every\0allocation\0fails\0", 23),
          {},
          {"mask"}};
}

Pipeline lineGraph() {
  // The outline's words: the point count, then 2, x, y per point.
  return {{sourcePath("examples/ocr")},
          sourcePath("examples/ocr/line.json"),
          textImage(64, 200, "A line of text"),
          {},
          {4, 2, 4, 10, 2, 190, 14, 2, 188, 56, 2, 3, 50},
          {"direction", "line"}};
}

int runOnce(GraphInterface& graph, const Pipeline& pipeline, Outputs& outputs, const char** step,
            HarnessHook hook) {
  const char* ignored;
  const char*& at = step ? *step : ignored;
  at = "setInput";
  if (const int code = pipeline.feed(graph)) return code;
  at = "run";
  if (const int code = graph.run()) return code;
  for (const std::string& name : pipeline.outputs) {
    int32_t bytes = 0;
    at = "getOutputByteSize";
    if (const int code = graph.getOutputByteSize(name.c_str(), &bytes)) return code;
    if (hook) hook(true);
    std::vector<unsigned char>& data = outputs[name];
    data.assign(static_cast<size_t>(bytes), 0);
    if (hook) hook(false);
    at = "getOutput";
    if (const int code = graph.getOutput(name.c_str(), data.data())) return code;
  }
  return 0;
}

}  // namespace vindral::test
