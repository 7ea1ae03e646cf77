// The whole library on pages it has never seen: the example's configurations and models, driven through the
// public interface of the built library.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "PageReader.h"
#include "ocr/PageRenderer.h"
#include "ocr/PageScore.h"
#include "ocr/PageSet.h"

namespace vindral {
namespace {

using example::Line;
using example::PageReader;

class EndToEnd : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const std::filesystem::path configs = VINDRAL_OCR_CONFIGS;
    reader = new PageReader({configs.u16string(), example::defaultModelFolder()}, configs);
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

TEST_F(EndToEnd, TheSquareAndTheBitmapDetectionsReadTheSamePages) {
  const std::filesystem::path configs = VINDRAL_OCR_CONFIGS, tests = VINDRAL_OCR_TEST_CONFIGS;
  const std::vector<std::u16string> folders{configs.u16string(), example::defaultModelFolder()};
  PageReader square(folders, configs, tests / "detect-square.json", false);
  const test::Page page = test::renderPage(test::sampleLines());
  std::vector<Line> lines;
  std::string error;
  ASSERT_TRUE(square.read(page.image, lines, error)) << error;
  std::vector<std::string> texts;
  for (const Line& line : lines) texts.push_back(line.text);
  EXPECT_GE(test::characterAccuracy(page.lines, texts), 0.98);

  // Within 736 pixels the bitmap's outlines are page pixels; its curved lines run left to right twice.
  PageReader bitmap(folders, configs, tests / "detect-bitmap.json", true);
  const test::Page small = test::renderPage({"Bent lines are read too", "Short line.", "Another short one."},
                                            {{24}, 0, false, true});
  ASSERT_LE(small.image.cols, 736);
  ASSERT_TRUE(bitmap.read(small.image, lines, error)) << error;
  texts.clear();
  for (const Line& line : lines) texts.push_back(line.text);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].outline.size(), 22u);
  EXPECT_GE(test::characterAccuracy(small.lines, texts), 0.95) << texts[0];
}

TEST_F(EndToEnd, CharacterBoxesLieOnTheirCharacters) {
  const std::filesystem::path configs = VINDRAL_OCR_CONFIGS, tests = VINDRAL_OCR_TEST_CONFIGS;
  const std::vector<std::u16string> folders{configs.u16string(), example::defaultModelFolder()};
  const std::string text = "Boxes for 12 characters";
  const test::Page page = test::renderPage({text}, {{32}, 0, false, false});
  ASSERT_EQ(read(page.image).size(), 1u);
  ASSERT_EQ(found[0].outline.size(), 4u);

  example::Graph boxes(folders, tests / "recognize-boxes.json");
  ASSERT_TRUE(boxes);
  std::vector<int32_t> words{4};
  for (const cv::Point& p : found[0].outline) words.insert(words.end(), {2, p.x, p.y});
  const InputDesc image{InputKind_Image, 0, 0, page.image.data, 0, page.image.rows, page.image.cols, 3, 1, 0};
  const InputDesc outline{
      InputKind_Int32, 0, 0, words.data(), static_cast<int32_t>(words.size()), 0, 0, 0, 0, 0};
  ASSERT_EQ(boxes->setInput("image", &image), 0);
  ASSERT_EQ(boxes->setInput("outline", &outline), 0);
  ASSERT_EQ(boxes->run(), 0) << boxes.error();
  int32_t bytes = 0;
  ASSERT_EQ(boxes->getOutputByteSize("charBoxes", &bytes), 0);
  std::vector<int32_t> list(static_cast<size_t>(bytes) / sizeof(int32_t));
  ASSERT_EQ(boxes->getOutputInts("charBoxes", list.data()), 0);
  float score = 0;
  ASSERT_EQ(boxes->getFloat("score", &score), 0);
  EXPECT_GT(score, 0.8f);

  // Every box: four points of two ints. Its centre lies within half a character of where it was printed.
  const std::vector<double> centres = test::characterCentres(text, 32);
  ASSERT_EQ(list[0], static_cast<int32_t>(text.size()));
  const double characterWidth = (centres.back() - centres.front()) / static_cast<double>(text.size() - 1);
  for (size_t k = 0; k < text.size(); ++k) {
    double x = 0, y = 0;
    for (size_t p = 0; p < 4; ++p) {
      const size_t at = 1 + k * 13 + 1 + p * 3;
      ASSERT_EQ(list[at], 2);
      x += list[at + 1] / 4.0;
      y += list[at + 2] / 4.0;
    }
    EXPECT_NEAR(x, centres[k], characterWidth / 2) << "character " << k << " '" << text[k] << "'";
    const auto [top, bottom] = std::minmax({found[0].outline[0].y, found[0].outline[2].y});
    EXPECT_GE(y, top);
    EXPECT_LE(y, bottom);
  }
}

TEST_F(EndToEnd, ASkewedPagesAngleIsFoundAndUndoneByTheAngleNodes) {
  const std::filesystem::path configs = VINDRAL_OCR_CONFIGS, tests = VINDRAL_OCR_TEST_CONFIGS;
  example::Graph deskew({configs.u16string(), example::defaultModelFolder()}, tests / "deskew.json");
  ASSERT_TRUE(deskew);
  const test::Page page = test::renderPage(test::sampleLines(), {{28}, 5.0, false, false});
  const InputDesc image{InputKind_Image, 0, 0, page.image.data, 0, page.image.rows, page.image.cols, 3, 1, 0};
  ASSERT_EQ(deskew->setInput("image", &image), 0);
  ASSERT_EQ(deskew->run(), 0) << deskew.error();
  float angle = 0;
  ASSERT_EQ(deskew->getFloat("angle", &angle), 0);
  EXPECT_NEAR(angle, -5.0f, 0.5f);  // the page was turned 5 degrees counter-clockwise
  int32_t rows = 0, cols = 0, channels = 0, dim0 = 0;
  ASSERT_EQ(deskew->getInputShape("straightened", &rows, &cols, &channels, &dim0), 0);
  cv::Mat straightened(rows, cols, CV_8UC3);
  ASSERT_EQ(channels, 3);
  ASSERT_EQ(deskew->getOutputImage("straightened", straightened.data), 0);

  const std::vector<std::string> texts = read(straightened);
  EXPECT_GE(test::characterAccuracy(page.lines, texts), 0.98);
  for (const Line& line : found) {
    const cv::Point along = line.outline[1] - line.outline[0];
    EXPECT_LT(std::abs(std::atan2(along.y, along.x)) * 180 / CV_PI, 1.0) << line.text;
  }
}

TEST_F(EndToEnd, TheBatchDirectionRunScoresEachLineAsARunOfItsOwn) {
  const std::filesystem::path configs = VINDRAL_OCR_CONFIGS;
  const std::vector<std::u16string> folders{configs.u16string(), example::defaultModelFolder()};
  const test::Page page = test::renderPage(test::sampleLines());
  ASSERT_EQ(read(page.image).size(), page.lines.size());
  // Each line fitted for the direction model, cut upright for even lines and upside down (corners taken from
  // the opposite one) for odd ones, so that a batch whose lines were mixed up would be seen.
  example::Graph line(folders, configs / "line.json"), direction(folders, configs / "direction.json");
  ASSERT_TRUE(line && direction);
  const InputDesc image{InputKind_Image, 0, 0, page.image.data, 0, page.image.rows, page.image.cols, 3, 1, 0};
  // The boxes among the outlines (a line with descenders may come out curved, which has no corners to swap).
  std::vector<example::Outline> boxes;
  for (const Line& candidate : found)
    if (candidate.outline.size() == 4) boxes.push_back(candidate.outline);
  ASSERT_GE(boxes.size(), page.lines.size() / 2);
  std::vector<cv::Mat> fitted;
  for (size_t i = 0; i < boxes.size(); ++i) {
    const example::Outline& points = boxes[i];
    std::vector<int32_t> words{4};
    for (size_t k = 0; k < 4; ++k) {
      const cv::Point& p = points[(k + (i % 2 ? 2 : 0)) % 4];
      words.insert(words.end(), {2, p.x, p.y});
    }
    const InputDesc outline{
        InputKind_Int32, 0, 0, words.data(), static_cast<int32_t>(words.size()), 0, 0, 0, 0, 0};
    ASSERT_EQ(line->setInput("image", &image), 0);
    ASSERT_EQ(line->setInput("outline", &outline), 0);
    ASSERT_EQ(line->run(), 0) << line.error();
    fitted.emplace_back(48, 192, CV_8UC3);
    ASSERT_EQ(line->getOutputImage("direction", fitted.back().data), 0);
  }
  auto scores = [&](const std::vector<cv::Mat>& crops) {
    cv::Mat stacked;
    cv::vconcat(crops, stacked);
    const InputDesc lines{InputKind_Image, 0, 0, stacked.data, 0, stacked.rows, stacked.cols, 3, 1, 0};
    std::vector<float> values(2 * crops.size());
    int32_t count = 0;
    EXPECT_EQ(direction->setInput("image", &lines), 0);
    EXPECT_EQ(direction->run(), 0) << direction.error();
    EXPECT_EQ(direction->getOutputSize("direction", &count), 0);
    EXPECT_EQ(count, static_cast<int32_t>(values.size()));
    EXPECT_EQ(direction->getOutputFloats("direction", values.data()), 0);
    return values;
  };
  const std::vector<float> batch = scores(fitted);
  ASSERT_EQ(batch.size(), 2 * fitted.size());
  // A batch may run on other kernels than a single line and sum in another order. In float32 that parts
  // the scores by about 1e-7; in bfloat16, the runtime's default where the CPU has it, a flipped rounding in
  // a layer (its 8 significant bits) moves a score by up to a few 1e-3. Lines mixed up in the batch would
  // mostly move it by nearly 1, since every other line was cut upside down.
  constexpr float kTolerance = 1e-2f;
  size_t agreeing = 0;  // lines scored the way they were cut
  for (size_t i = 0; i < fitted.size(); ++i) {
    const std::vector<float> alone = scores({fitted[i]});
    EXPECT_NEAR(batch[2 * i], alone[0], kTolerance) << "line " << i;
    EXPECT_NEAR(batch[2 * i + 1], alone[1], kTolerance) << "line " << i;
    if ((batch[2 * i + 1] > batch[2 * i]) == (i % 2 == 1)) ++agreeing;
  }
  // A long line squeezed into 192 columns is not always scored right on its own; the page's vote is.
  EXPECT_GE(agreeing, fitted.size() * 3 / 4);
}

Line boxLine(int x, int y, int width, int height, const char* text) {
  return {{{x, y}, {x + width, y}, {x + width, y + height}, {x, y + height}}, text};
}

TEST(ReadingOrder, ReadsAHeadingThenEachColumnDownAndJoinsThePiecesOfARow) {
  // A heading across two columns of three lines each; the first line of the left column came in two pieces
  // (a justified line's wide gap), and the lines came in the detection's own order.
  std::vector<Line> lines = {
      boxLine(420, 100, 300, 30, "right 1"), boxLine(20, 180, 300, 30, "left 3"),
      boxLine(20, 20, 700, 40, "heading"),   boxLine(420, 140, 300, 30, "right 2"),
      boxLine(200, 100, 120, 30, "1b"),      boxLine(20, 140, 300, 30, "left 2"),
      boxLine(20, 100, 120, 30, "left 1a"),  boxLine(420, 180, 300, 30, "right 3"),
  };
  example::arrangeReadingOrder(lines);
  std::vector<std::string> texts;
  for (const Line& line : lines) texts.push_back(line.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"heading", "left 1a 1b", "left 2", "left 3", "right 1",
                                             "right 2", "right 3"}));
  EXPECT_EQ(cv::boundingRect(lines[1].outline), cv::Rect(20, 100, 301, 31));
}

TEST(GraphPool, AShapeThatComesAgainOnALaterPageGetsAGraphOfItsOwnAndTheLeastRecentlyUsedMakesRoom) {
  const std::filesystem::path configs = VINDRAL_OCR_CONFIGS;
  example::GraphPool pool({configs.u16string(), example::defaultModelFolder()}, configs / "text.json", 2);
  ASSERT_TRUE(pool.ready());
  // First sight, however often on that page: the shared graph.
  example::Graph* const shared = pool.forShape({8, 96});
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(pool.forShape({8, 96}), shared);
  EXPECT_EQ(pool.forShape({1, 144}), shared);
  pool.newPage();
  example::Graph* const wide = pool.forShape({1, 144});
  example::Graph* const narrow = pool.forShape({8, 96});
  EXPECT_NE(wide, shared);
  EXPECT_NE(narrow, shared);
  EXPECT_NE(narrow, wide);
  EXPECT_EQ(pool.forShape({1, 144}), wide);
  EXPECT_EQ(pool.forShape({4, 488}), shared);  // new on this page
  pool.newPage();
  // A third shape of its own replaces the one used least recently (the narrow one), and the wide one stays.
  ASSERT_NE(pool.forShape({4, 488}), nullptr);
  EXPECT_EQ(pool.forShape({1, 144}), wide);
}

TEST(PageScore, CountsCharactersWithAndWithoutBlanksAndWordsAndMatchesUnorderedLines) {
  const std::vector<std::string> truth{"Quality: 90", "Show preview"};
  const test::Score exact = test::scoreReading(truth, {"Quality: 90", "Show preview"}, true);
  EXPECT_DOUBLE_EQ(exact.characters, 1.0);
  EXPECT_DOUBLE_EQ(exact.words, 1.0);
  // A lost blank costs one of 24 characters with blanks and two of four words, but nothing without blanks.
  const test::Score joined = test::scoreReading(truth, {"Quality: 90", "Showpreview"}, true);
  EXPECT_DOUBLE_EQ(joined.characters, 1.0);
  EXPECT_DOUBLE_EQ(joined.charactersBlanks, 1.0 - 1.0 / 24);
  EXPECT_DOUBLE_EQ(joined.words, 0.5);
  // Out of order: an ordered page pays for it, one without a reading order is matched line to line first.
  EXPECT_LT(test::scoreReading(truth, {"Show preview", "Quality: 90"}, true).characters, 0.6);
  EXPECT_DOUBLE_EQ(test::scoreReading(truth, {"Show preview", "Quality: 90"}, false).characters, 1.0);
  // Typographic quotes count as plain ones; nothing read of something is 0, and more read than there is
  // never goes below 0.
  EXPECT_DOUBLE_EQ(test::scoreReading({"l'objet"}, {"l\u2019objet"}, true).characters, 1.0);
  EXPECT_DOUBLE_EQ(test::scoreReading(truth, {}, true).words, 0.0);
  EXPECT_DOUBLE_EQ(test::scoreReading({"a"}, {"a long reading of nothing"}, true).characters, 0.0);
}

// Each page of the set with the least it must read: characters with blanks removed, and words. The floors sit
// a little below what the example read when they were set, for the runtime's rounding on other CPUs. The
// French pages lose their accents (the recogniser has none), the chart the last letter of some slanted
// labels.
TEST_F(EndToEnd, ReadsEachPageOfTheSetAtLeastAsWellAsItsFloor) {
  struct Floor {
    const char* page;
    double characters, words;
  };
  const Floor floors[] = {
      {"typewritten-letter", 0.96, 0.90},    {"dense-report", 0.95, 0.78},
      {"two-column-article", 0.89, 0.63},    {"photographed-book", 0.97, 0.84},
      {"export-dialog", 0.94, 0.70},         {"template-dialog", 0.95, 0.80},
      {"two-columns-justified", 0.96, 0.90}, {"three-columns", 0.98, 0.95},
      {"small-print-jpeg", 0.98, 0.95},      {"sizes-12-to-48", 0.98, 0.95},
      {"chart-slanted-labels", 0.98, 0.92},  {"dialog", 0.95, 0.80},
  };
  std::vector<test::SetPage> pages = test::realPages(VINDRAL_OCR_PAGES);
  for (test::SetPage& page : test::renderedPages()) pages.push_back(std::move(page));
  ASSERT_EQ(pages.size(), std::size(floors));
  for (const Floor& floor : floors) {
    const auto page = std::find_if(pages.begin(), pages.end(),
                                   [&](const test::SetPage& p) { return p.name == floor.page; });
    ASSERT_NE(page, pages.end()) << floor.page;
    const std::vector<std::string> texts = read(page->image);
    const test::Score score = test::scoreReading(page->truth, texts, page->ordered);
    EXPECT_GE(score.characters, floor.characters)
        << floor.page << " read: " << ::testing::PrintToString(texts);
    EXPECT_GE(score.words, floor.words) << floor.page << " read: " << ::testing::PrintToString(texts);
  }
}

// A slanted label is cut along a rectangle a little longer than its outline; at the page's edge that cut
// stops at the edge instead of failing the page.
TEST_F(EndToEnd, ASlantedLabelAtThePagesEdgeIsRead) {
  cv::Mat canvas(600, 600, CV_8UC3, cv::Scalar(255, 255, 255));
  cv::putText(canvas, "Revenue 2024", cv::Point(20, 330), cv::FONT_HERSHEY_SIMPLEX, 1.6, cv::Scalar(0, 0, 0),
              3);
  cv::Mat turned;
  cv::warpAffine(canvas, turned, cv::getRotationMatrix2D(cv::Point2f(300, 300), 45, 1.0), canvas.size(),
                 cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(255, 255, 255));
  for (const int left : {87, 90, 93}) {  // the label's lower end a few pixels from the left edge
    const cv::Mat page = turned(cv::Rect(left, 0, 600 - left, 600 - left)).clone();
    std::vector<example::Line> lines;
    std::string error;
    EXPECT_TRUE(reader->read(page, lines, error)) << left << ": " << error;
  }
}

TEST_F(EndToEnd, ABlankPageHasNoLines) {
  const cv::Mat blank(600, 800, CV_8UC3, cv::Scalar(255, 255, 255));
  EXPECT_TRUE(read(blank).empty());
  EXPECT_FALSE(reader->turned());
  // Nor has a strip whose short side the detection would fit into less than a pixel.
  for (const cv::Size strip : {cv::Size(100000, 1), cv::Size(3000, 2), cv::Size(1, 5000)}) {
    const cv::Mat page(strip, CV_8UC3, cv::Scalar(0, 0, 0));
    std::vector<example::Line> lines;
    std::string error;
    EXPECT_TRUE(reader->read(page, lines, error)) << strip << ": " << error;
    EXPECT_TRUE(lines.empty()) << strip;
  }
}

}  // namespace
}  // namespace vindral
