// The direction classifier and the recogniser through the TensorFlow Lite backend, as set-up converts them,
// against the same models through OpenVINO: the same graph on the same crops of a rendered page, whose
// lines the example's detection finds.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PageReader.h"
#include "ocr/PageRenderer.h"

namespace vindral {
namespace {

using example::Graph;

// The folder of set-up's TensorFlow Lite files, beside the OpenVINO set in the dependency cache.
std::filesystem::path tfliteModelFolder() {
  return std::filesystem::path(example::defaultModelFolder()).parent_path() / "ocr-tflite-1.4.2-r1";
}

// Short lines, so that each fits the recogniser's fixed width of 320 at its height of 48, and enough of them
// that the page needs no enlarging for the detection.
const std::vector<std::string> kLines{"Gate C at 9:30", "Paid: 125.75",  "Room 12, keys",  "Force 5 to 6",
                                      "Pier 4 cables",  "Noon, Tuesday", "Sign by 14 May", "Quartz sphinx",
                                      "Yellow vest",    "Harbour office"};

// What one line gives: the direction scores, the recogniser's scores and the decoded text.
struct Reading {
  std::vector<float> direction, scores;
  std::string text;
};

std::vector<float> takeFloats(Graph& graph, const char* name) {
  int32_t bytes = 0;
  if (graph->getOutputByteSize(name, &bytes) != 0) return {};
  std::vector<float> values(static_cast<size_t>(bytes) / sizeof(float));
  if (graph->getOutputFloats(name, values.data()) != 0) return {};
  return values;
}

float largestDifference(const std::vector<float>& a, const std::vector<float>& b) {
  float largest = 0;
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
    largest = std::max(largest, std::abs(a[i] - b[i]));
  return largest;
}

class TfliteModels : public ::testing::Test {
 protected:
  // The page, its lines found once, and each line cut upright and upside down (its corners taken from the
  // opposite one), read through both backends.
  static void SetUpTestSuite() {
    const std::filesystem::path configs = VINDRAL_OCR_CONFIGS, tests = VINDRAL_OCR_TEST_CONFIGS;
    const std::u16string irModels = example::defaultModelFolder();
    page = new test::Page(test::renderPage(kLines, {{24, 28}, 0, false, false}));
    example::PageReader reader({configs.u16string(), irModels}, configs);
    std::vector<example::Line> lines;
    std::string error;
    if (!reader.read(page->image, lines, error)) setUpError = error;
    Graph lite({configs.u16string(), irModels, tfliteModelFolder().u16string()}, tests / "line-tflite.json");
    Graph reference({configs.u16string(), irModels}, tests / "line-openvino.json");
    for (const example::Line& line : lines) {
      found.push_back(line.text);
      for (const size_t first : {0u, 2u}) {
        std::vector<int32_t> words{static_cast<int32_t>(line.outline.size())};
        for (size_t k = 0; k < line.outline.size(); ++k) {
          const cv::Point& p = line.outline[(first + k) % line.outline.size()];
          words.insert(words.end(), {2, p.x, p.y});
        }
        tflite.push_back(read(lite, words));
        openvino.push_back(read(reference, words));
        upsideDown.push_back(first != 0);
      }
    }
  }
  static void TearDownTestSuite() {
    delete page;
    page = nullptr;
  }

  static Reading read(Graph& graph, const std::vector<int32_t>& words) {
    Reading reading;
    if (!graph) return reading;
    const cv::Mat& image = page->image;
    const InputDesc pixels{InputKind_Image, 0, 0, image.data, 0, image.rows, image.cols, 3, 1, 0};
    const InputDesc outline{
        InputKind_Int32, 0, 0, words.data(), static_cast<int32_t>(words.size()), 0, 0, 0, 0, 0};
    if (graph->setInput("image", &pixels) != 0 || graph->setInput("outline", &outline) != 0) return reading;
    if (graph->run() != 0) {
      if (setUpError.empty()) setUpError = graph.error();
      return reading;
    }
    reading.direction = takeFloats(graph, "direction");
    reading.scores = takeFloats(graph, "scores");
    reading.text = example::readText(graph, "text");
    return reading;
  }

  // Set-up must have written the files: without them the tests fail, naming the step that makes them.
  void SetUp() override {
    for (const char* file : {"direction.tflite", "recognition-320.tflite"})
      ASSERT_TRUE(std::filesystem::is_regular_file(tfliteModelFolder() / file))
          << (tfliteModelFolder() / file).string() << " is missing: `make models` converts it";
    ASSERT_TRUE(setUpError.empty()) << setUpError;
    ASSERT_EQ(found.size(), kLines.size()) << ::testing::PrintToString(found);
    ASSERT_EQ(tflite.size(), 2 * kLines.size());
  }

  static test::Page* page;
  static std::string setUpError;
  static std::vector<std::string> found;  // the lines as the example read them, in reading order
  static std::vector<Reading> tflite, openvino;
  static std::vector<bool> upsideDown;
};

test::Page* TfliteModels::page = nullptr;
std::string TfliteModels::setUpError;
std::vector<std::string> TfliteModels::found;
std::vector<Reading> TfliteModels::tflite, TfliteModels::openvino;
std::vector<bool> TfliteModels::upsideDown;

TEST_F(TfliteModels, TheDirectionClassifierScoresEachCropAsOpenvinoDoes) {
  float largest = 0, relative = 0;
  for (size_t i = 0; i < tflite.size(); ++i) {
    const std::vector<float>&lite = tflite[i].direction, &reference = openvino[i].direction;
    ASSERT_EQ(lite.size(), 2u) << "crop " << i;
    ASSERT_EQ(reference.size(), 2u) << "crop " << i;
    largest = std::max(largest, largestDifference(lite, reference));
    // Both see the crop the way it was cut.
    EXPECT_EQ(lite[1] > lite[0], upsideDown[i]) << "crop " << i << ": " << lite[0] << ", " << lite[1];
    // The scores are nearly 0 and 1, so the lesser one shows a difference best: relative to its size, where
    // it has not run below the smallest normal float.
    const size_t lesser = lite[1] > lite[0] ? 0 : 1;
    const float small = std::max(lite[lesser], reference[lesser]);
    if (small >= std::numeric_limits<float>::min())
      relative = std::max(relative, std::abs(lite[lesser] - reference[lesser]) / small);
  }
  std::printf(
      "direction scores: TensorFlow Lite within %.2g of OpenVINO (the lesser score within %.2g of its "
      "size) over %zu crops\n",
      largest, relative, tflite.size());
  EXPECT_LT(largest, 1e-5f);
  EXPECT_LT(relative, 1e-3f);
}

TEST_F(TfliteModels, TheRecogniserReadsEachCropAsOpenvinoDoes) {
  float largest = 0;
  std::vector<std::string> upright;
  for (size_t i = 0; i < tflite.size(); ++i) {
    const Reading &lite = tflite[i], &reference = openvino[i];
    ASSERT_EQ(lite.scores.size(), 40u * 6625u) << "crop " << i;
    ASSERT_EQ(reference.scores.size(), lite.scores.size()) << "crop " << i;
    largest = std::max(largest, largestDifference(lite.scores, reference.scores));
    EXPECT_EQ(lite.text, reference.text) << "crop " << i;
    if (!upsideDown[i]) upright.push_back(lite.text);
  }
  std::printf("recogniser scores: TensorFlow Lite within %.2g of OpenVINO over %zu crops\n", largest,
              tflite.size());
  // Where a step is unsure between classes, runtimes part by a few 1e-4 (OpenVINO from ONNX Runtime too).
  EXPECT_LT(largest, 1e-3f);
  // The fixed width holds each line: what is read there is what was printed.
  EXPECT_GE(test::characterAccuracy(kLines, upright), 0.98) << upright.front();
}

}  // namespace
}  // namespace vindral
