// The direction classifier and the recogniser through the TensorFlow Lite backend, as set-up converts them,
// against the same models run by OpenVINO at float32 outside the library, on the inputs that the OpenVINO
// graph prepares from the same crops of a rendered page (whose lines the example's detection finds). The
// library's OpenVINO backend keeps the runtime's default precision, bfloat16 where the CPU has it, so its
// numbers are no reference on every machine; both backends' texts are checked against what was printed.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PageReader.h"
#include "ocr/Float32Reference.h"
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

// What one line gives: the direction scores, the recogniser's scores and the decoded text; through OpenVINO
// also the inputs of the two models, planar as the models take them.
struct Reading {
  std::vector<float> direction, scores;
  std::string text;
  std::vector<float> directionInput, textInput;
};

// An 8-bit BGR crop of `height` rows as a model's planar input, normalised as both graphs do: each channel
// to (value / 255 - 0.5) / 0.5.
std::vector<float> planarInput(Graph& graph, const char* name, int height) {
  int32_t bytes = 0;
  if (graph->getOutputByteSize(name, &bytes) != 0 || bytes % (3 * height) != 0) return {};
  std::vector<unsigned char> pixels(static_cast<size_t>(bytes));
  if (graph->getOutputImage(name, pixels.data()) != 0) return {};
  const size_t plane = pixels.size() / 3;
  std::vector<float> planes(pixels.size());
  for (size_t i = 0; i < plane; ++i)
    for (size_t c = 0; c < 3; ++c)
      planes[c * plane + i] = (static_cast<float>(pixels[3 * i + c]) / 255.0f - 0.5f) / 0.5f;
  return planes;
}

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
    Graph library({configs.u16string(), irModels}, tests / "line-openvino.json");
    const std::filesystem::path irFolder(irModels);
    test::Float32Reference direction(irFolder / "direction.xml"), recogniser(irFolder / "recognition.xml");
    for (const test::Float32Reference* model : {&direction, &recogniser}) {
      if (!*model && setUpError.empty()) setUpError = model->error();
      if (*model && model->precision() != "f32" && setUpError.empty())
        setUpError = "the reference runs at " + model->precision() + ", not f32";
    }
    for (const example::Line& line : lines) {
      found.push_back(line.text);
      for (const size_t first : {0u, 2u}) {
        std::vector<int32_t> words{static_cast<int32_t>(line.outline.size())};
        for (size_t k = 0; k < line.outline.size(); ++k) {
          const cv::Point& p = line.outline[(first + k) % line.outline.size()];
          words.insert(words.end(), {2, p.x, p.y});
        }
        tflite.push_back(read(lite, words, false));
        openvino.push_back(read(library, words, true));
        Reading exact;
        exact.direction = direction.run(openvino.back().directionInput, {1, 3, 48, 192});
        exact.scores = recogniser.run(openvino.back().textInput, {1, 3, 48, 320});
        for (const test::Float32Reference* model : {&direction, &recogniser})
          if (!model->error().empty() && setUpError.empty()) setUpError = model->error();
        float32.push_back(std::move(exact));
        upsideDown.push_back(first != 0);
      }
    }
  }
  static void TearDownTestSuite() {
    delete page;
    page = nullptr;
  }

  static Reading read(Graph& graph, const std::vector<int32_t>& words, bool withInputs) {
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
    if (withInputs) {
      reading.directionInput = planarInput(graph, "directionInput", 48);
      reading.textInput = planarInput(graph, "textInput", 48);
    }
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
    ASSERT_EQ(float32.size(), tflite.size());
  }

  static test::Page* page;
  static std::string setUpError;
  static std::vector<std::string> found;  // the lines as the example read them, in reading order
  static std::vector<Reading> tflite, openvino, float32;  // float32: direction and scores only
  static std::vector<bool> upsideDown;
};

test::Page* TfliteModels::page = nullptr;
std::string TfliteModels::setUpError;
std::vector<std::string> TfliteModels::found;
std::vector<Reading> TfliteModels::tflite, TfliteModels::openvino, TfliteModels::float32;
std::vector<bool> TfliteModels::upsideDown;

TEST_F(TfliteModels, TheDirectionClassifierScoresEachCropAsOpenvinoDoesAtFloat32) {
  float largest = 0, relative = 0;
  for (size_t i = 0; i < tflite.size(); ++i) {
    const std::vector<float>&lite = tflite[i].direction, &reference = float32[i].direction;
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
      "direction scores: TensorFlow Lite within %.2g of OpenVINO at float32 (the lesser score within %.2g "
      "of its size) over %zu crops\n",
      largest, relative, tflite.size());
  // Two float32 runtimes: they part only in the order of their sums.
  EXPECT_LT(largest, 1e-5f);
  EXPECT_LT(relative, 1e-3f);
}

TEST_F(TfliteModels, TheRecogniserScoresEachCropAsOpenvinoDoesAtFloat32) {
  float largest = 0;
  for (size_t i = 0; i < tflite.size(); ++i) {
    const std::vector<float>&lite = tflite[i].scores, &reference = float32[i].scores;
    ASSERT_EQ(lite.size(), 40u * 6625u) << "crop " << i;
    ASSERT_EQ(reference.size(), lite.size()) << "crop " << i;
    largest = std::max(largest, largestDifference(lite, reference));
  }
  std::printf("recogniser scores: TensorFlow Lite within %.2g of OpenVINO at float32 over %zu crops\n",
              largest, tflite.size());
  // Where a step is unsure between classes, float32 runtimes part by a few 1e-4 (OpenVINO from ONNX Runtime
  // too).
  EXPECT_LT(largest, 1e-3f);
}

TEST_F(TfliteModels, BothBackendsReadWhatWasPrinted) {
  std::vector<std::string> lite, library;
  for (size_t i = 0; i < tflite.size(); ++i) {
    if (upsideDown[i]) continue;
    lite.push_back(tflite[i].text);
    library.push_back(openvino[i].text);
  }
  // The fixed width holds each line: what is read there is what was printed, at either precision.
  EXPECT_GE(test::characterAccuracy(kLines, lite), 0.98) << ::testing::PrintToString(lite);
  EXPECT_GE(test::characterAccuracy(kLines, library), 0.98) << ::testing::PrintToString(library);
}

}  // namespace
}  // namespace vindral
