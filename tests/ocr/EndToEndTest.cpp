// The whole library on pages it has never seen: the example's configurations and models, driven through the
// public interface of the built library.
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "PageReader.h"
#include "ocr/PageRenderer.h"

namespace vindral {
namespace {

using example::Line;
using example::PageReader;

std::u16string modelFolder() {
  const char* cache = std::getenv("XDG_CACHE_HOME");
  const char* home = std::getenv("HOME");
  const std::filesystem::path base =
      cache && *cache ? std::filesystem::path(cache) : std::filesystem::path(home ? home : ".") / ".cache";
  return (base / "vindral" / "ocr-models-1.4.2").u16string();
}

class EndToEnd : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const std::filesystem::path configs = VINDRAL_OCR_CONFIGS;
    reader = new PageReader({configs.u16string(), modelFolder()}, configs);
  }
  static void TearDownTestSuite() {
    delete reader;
    reader = nullptr;
  }

  std::vector<std::string> read(const cv::Mat& page) {
    std::vector<Line> lines;
    std::string error;
    EXPECT_TRUE(reader->read(page, lines, error)) << error;
    found = lines;
    std::vector<std::string> texts;
    for (const Line& line : lines) texts.push_back(line.text);
    return texts;
  }

  static PageReader* reader;
  std::vector<Line> found;
};

PageReader* EndToEnd::reader = nullptr;

struct PageCase {
  const char* name;
  test::PageStyle style;
};

TEST_F(EndToEnd, ReadsPrintedEnglishOnCleanSkewedMixedAndUpsideDownPages) {
  ASSERT_TRUE(reader->ready());
  const PageCase cases[] = {
      {"clean", {}},
      {"skewed by 5 degrees", {{28}, 5.0, false, false}},
      {"mixed sizes", {{16, 24, 32, 40, 48}, 0, false, false}},
      {"upside down", {{28}, 0, true, false}},
  };
  for (const PageCase& c : cases) {
    const test::Page page = test::renderPage(test::sampleLines(), c.style);
    const std::vector<std::string> texts = read(page.image);
    EXPECT_EQ(texts.size(), page.lines.size()) << c.name;
    const double accuracy = test::characterAccuracy(page.lines, texts);
    EXPECT_GE(accuracy, 0.98) << c.name;
    EXPECT_EQ(reader->turned(), c.style.upsideDown) << c.name;
    if (accuracy < 0.98)
      for (const std::string& text : texts) ADD_FAILURE() << c.name << " read: " << text;
  }
}

TEST_F(EndToEnd, ACurvedLineComesOutAsControlPointsAndIsReadStraightened) {
  const test::Page page = test::renderPage(
      {"A gently curving line of text to read", "A straight line below it."}, {{32}, 0, false, true});
  const std::vector<std::string> texts = read(page.image);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].outline.size(), 22u);
  EXPECT_GE(test::characterAccuracy(page.lines, texts), 0.95) << texts[0] << " / " << texts[1];
}

TEST_F(EndToEnd, ABlankPageHasNoLines) {
  const cv::Mat blank(600, 800, CV_8UC3, cv::Scalar(255, 255, 255));
  EXPECT_TRUE(read(blank).empty());
  EXPECT_FALSE(reader->turned());
}

}  // namespace
}  // namespace vindral
