#include <cmath>
#include <numeric>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "ocr/geometry/LineCrop.h"
#include "ocr/geometry/MlsWarp.h"
#include "ocr/geometry/TextBoxGeometry.h"
#include "support/NodeHarness.h"
#include "support/TestSupport.h"

namespace vindral {
namespace {

using ocr::MlsWarp;

/// A page whose pixel (x, y) is (x + 3y) mod 256, so that every crop shows where it came from.
cv::Mat gradientPage(int width, int height, int channels = 1) {
  cv::Mat page(height, width, CV_8UC(channels));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < channels; ++c)
        page.ptr<uchar>(y)[x * channels + c] = static_cast<uchar>((x + 3 * y + 50 * c) % 256);
  return page;
}

bool samePixels(const cv::Mat& a, const cv::Mat& b) {
  return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

TEST(CropQuad, CutsTheBoxAndTurnsTallCropsUpright) {
  const cv::Mat page = gradientPage(200, 100);
  const cv::Mat wide = ocr::cropQuad(page, {cv::Point(0, 0), {100, 0}, {100, 30}, {0, 30}});
  EXPECT_TRUE(samePixels(wide, page(cv::Rect(0, 0, 100, 30))));

  const cv::Mat tall = ocr::cropQuad(page, {cv::Point(10, 5), {30, 5}, {30, 35}, {10, 35}});
  cv::Mat expected;
  cv::rotate(page(cv::Rect(10, 5, 20, 30)), expected, cv::ROTATE_90_COUNTERCLOCKWISE);
  EXPECT_TRUE(samePixels(tall, expected));  // 30 ≥ 1.5 × 20: 30 columns, 20 rows
  EXPECT_EQ(ocr::cropQuad(page, {cv::Point(0, 0), {20, 0}, {20, 29}, {0, 29}}).size(), cv::Size(20, 29));

  // A slanted box comes out straight, as long as its top edge.
  const cv::Mat slanted = ocr::cropQuad(page, {cv::Point(10, 40), {90, 10}, {100, 36}, {20, 66}});
  EXPECT_EQ(slanted.cols, static_cast<int>(std::hypot(80, 30)));
  EXPECT_EQ(slanted.rows, static_cast<int>(std::hypot(10, 26)));
}

TEST(CropQuad, RefusesPointsOffThePageAndEmptyRegions) {
  const cv::Mat page = gradientPage(50, 50);
  const std::array<cv::Point, 4> refused[] = {
      {cv::Point(-1, 0), {10, 0}, {10, 10}, {-1, 10}}, {cv::Point(40, 0), {51, 0}, {51, 10}, {40, 10}},
      {cv::Point(5, 5), {20, 5}, {20, 5}, {5, 5}},    // no height
      {cv::Point(5, 5), {5, 5}, {20, 20}, {20, 20}},  // no top edge
      {cv::Point(0, 0), {20, 20}, {10, 10}, {5, 5}},  // all on one line: no transform
  };
  for (const auto& points : refused) EXPECT_THROW(ocr::cropQuad(page, points), ocr::OcrError) << points[1];
  EXPECT_NO_THROW(ocr::cropQuad(page, {cv::Point(40, 40), {50, 40}, {50, 50}, {40, 50}}));  // up to the edge
}

/// A light page with a dark band of `thickness` bent along a parabola, and its 22 outline points.
cv::Mat curvedLinePage(std::vector<cv::Point>& outline, int thickness = 16) {
  cv::Mat page(160, 420, CV_8UC3, cv::Scalar(230, 230, 230));
  const auto centre = [](double x) { return 40 + 0.0012 * (x - 210) * (x - 210); };
  std::vector<cv::Point> spine;
  for (int x = 20; x <= 400; x += 2) spine.emplace_back(x, static_cast<int>(centre(x)));
  cv::polylines(page, std::vector<std::vector<cv::Point>>{spine}, false, cv::Scalar(20, 20, 20), thickness);
  const double half = thickness / 2.0 + 4;
  for (int i = 0; i <= 10; ++i)
    outline.emplace_back(20 + 38 * i, static_cast<int>(centre(20 + 38 * i) - half));
  for (int i = 10; i >= 0; --i)
    outline.emplace_back(20 + 38 * i, static_cast<int>(centre(20 + 38 * i) + half));
  return page;
}

TEST(RectifyCurvedLine, StraightensTheBandOntoAHorizontalStrip) {
  std::vector<cv::Point> outline;
  const cv::Mat page = curvedLinePage(outline);
  const cv::Mat line = ocr::rectifyCurvedLine(page, outline);
  ASSERT_FALSE(line.empty());
  EXPECT_EQ(line.type(), CV_8UC3);
  EXPECT_LT(line.rows, 60);  // the page spans 120 rows around the curve
  EXPECT_GT(line.cols, 360);
  // In every tenth of the width away from the ends, the dark band's centre row stays within a few rows.
  cv::Mat gray;
  cv::cvtColor(line, gray, cv::COLOR_BGR2GRAY);
  std::vector<double> centres;
  for (int x = line.cols / 10; x < line.cols * 9 / 10; x += line.cols / 10) {
    double weighted = 0, dark = 0;
    for (int y = 0; y < gray.rows; ++y)
      if (gray.at<uchar>(y, x) < 128) weighted += y, dark += 1;
    ASSERT_GT(dark, 8) << "column " << x;
    centres.push_back(weighted / dark);
  }
  const auto [low, high] = std::minmax_element(centres.begin(), centres.end());
  // On the page the centre moves by 43 rows; the warp's grid of 100 pixels leaves about 3 of the parabola.
  EXPECT_LT(*high - *low, 7.0);
}

TEST(RectifyCurvedLine, RefusesLinesWithoutWidthOrHeight) {
  const cv::Mat page(100, 200, CV_8UC1, cv::Scalar(255));
  std::vector<cv::Point> flat;
  for (int i = 0; i < 22; ++i) flat.emplace_back(50, 10 + i);  // one column
  EXPECT_THROW(ocr::rectifyCurvedLine(page, flat), ocr::OcrError);
  std::vector<cv::Point> line;
  for (int i = 0; i < 11; ++i) line.emplace_back(10 + 10 * i, 50);
  for (int i = 10; i >= 0; --i) line.emplace_back(10 + 10 * i, 50);
  EXPECT_THROW(ocr::rectifyCurvedLine(page, line), ocr::OcrError);  // no row
  line[3].y = 101;
  EXPECT_THROW(ocr::rectifyCurvedLine(page, line), ocr::OcrError);  // off the page
}

TEST(MlsWarp, IdentityAndShiftsAreReproducedAtEveryVertex) {
  const cv::Mat image = gradientPage(250, 40);
  const std::vector<cv::Point2f> q{{0, 0}, {120, 10}, {249, 39}, {60, 30}};
  EXPECT_TRUE(samePixels(MlsWarp(image, q, q, 250, 40).warp(), image));

  std::vector<cv::Point2f> p;
  for (const auto& point : q) p.push_back(point + cv::Point2f(5, -3));
  MlsWarp shifted(image, p, q, 250, 40);
  shifted.computeDisplacements();
  for (const int x : {0, 100, 200, 249})
    for (const int y : {0, 39}) {
      EXPECT_NEAR(shifted.displacementX().at<float>(y, x), 5.0f, 1e-3) << x << "," << y;
      EXPECT_NEAR(shifted.displacementY().at<float>(y, x), -3.0f, 1e-3) << x << "," << y;
    }
  EXPECT_EQ(shifted.displacementX().at<float>(20, 50), 0.0f);  // not a vertex
  // The output pixel (x, y) shows the source at (x + 5, y − 3), clamped to the image.
  const cv::Mat out = shifted.render();
  EXPECT_EQ(out.at<uchar>(10, 30), image.at<uchar>(7, 35));
  EXPECT_EQ(out.at<uchar>(1, 30), image.at<uchar>(0, 35));
  EXPECT_EQ(out.at<uchar>(39, 30), image.at<uchar>(39, 30));  // the last row keeps the source's pixels

  // A vertex on a target point maps exactly onto its source point.
  MlsWarp exact(image, {{7, 9}, {50, 20}, {240, 30}}, {{0, 0}, {60, 20}, {230, 30}}, 250, 40);
  exact.computeDisplacements();
  EXPECT_EQ(exact.displacementX().at<float>(0, 0), 7.0f);
  EXPECT_EQ(exact.displacementY().at<float>(0, 0), 9.0f);
}

TEST(MlsWarp, SamplesEveryChannelAndNeverLeavesTheSource) {
  for (const int channels : {1, 2, 3, 4}) {
    const cv::Mat image = gradientPage(120, 30, channels);
    const std::vector<cv::Point2f> q{{0, 0}, {119, 29}, {60, 15}};
    std::vector<cv::Point2f> p;
    for (const auto& point : q) p.push_back(point + cv::Point2f(2, 1));
    const cv::Mat out = MlsWarp(image, p, q, 120, 30).warp();
    ASSERT_EQ(out.type(), image.type());
    for (int c = 0; c < channels; ++c)
      EXPECT_EQ(out.ptr<uchar>(5)[10 * channels + c], image.ptr<uchar>(6)[12 * channels + c])
          << channels << "/" << c;
  }
  // Far-off source points and coinciding targets stay on the image and do not fail.
  const cv::Mat image = gradientPage(60, 20);
  EXPECT_FALSE(MlsWarp(image, {{-1e6f, 1e6f}, {1e6f, -1e6f}}, {{0, 0}, {59, 19}}, 60, 20).warp().empty());
  EXPECT_TRUE(samePixels(MlsWarp(image, {{3, 3}, {9, 9}}, {{5, 5}, {5, 5}}, 60, 20).warp(), image));
  EXPECT_TRUE(samePixels(MlsWarp(image, {{3, 3}}, {{5, 5}}, 60, 20).warp(), image));  // one point: a copy
  EXPECT_TRUE(MlsWarp(image, {{3, 3}, {4, 4}}, {{5, 5}, {6, 6}}, 61, 20).warp().empty());
}

/// The word rows of an outline: the row count, then per point 2, x, y.
std::vector<int32_t> outlineWords(const std::vector<std::vector<int32_t>>& rows) {
  std::vector<int32_t> words{static_cast<int32_t>(rows.size())};
  for (const auto& row : rows) {
    words.push_back(static_cast<int32_t>(row.size()));
    words.insert(words.end(), row.begin(), row.end());
  }
  return words;
}

InputData wordsRecord(const std::vector<int32_t>& words) {
  InputData record;
  record.length = static_cast<int32_t>(words.size());
  record.pDataI = SharedBuffer::allocate(words.size() * sizeof(int32_t));
  std::copy(words.begin(), words.end(), record.pDataI.as<int32_t>());
  return record;
}

TEST(OcrRecognizePreNode, CutsBoxesAndCurvedLinesFromTheirWords) {
  test::NodeHarness cut(R"({"nodeType": "OCRRecognizePreNode"})", {"page", "outline"});
  ASSERT_TRUE(cut);
  const cv::Mat page = gradientPage(200, 100);
  cut.stream.set("page", page);
  cut.stream.set("outline", wordsRecord(outlineWords({{0, 0}, {100, 0}, {100, 30}, {0, 30}})));
  ASSERT_EQ(cut.run(), 0) << cut.error();
  EXPECT_TRUE(samePixels(test::valueAt<cv::Mat>(cut.stream, "out"), page(cv::Rect(0, 0, 100, 30))));
  EXPECT_EQ(cut.stream.find("page"), nullptr);
  EXPECT_NE(cut.stream.find("outline"), nullptr);

  // 21 points are still a box (the first four count); 22 are a curved line.
  std::vector<std::vector<int32_t>> rows{{0, 0}, {100, 0}, {100, 30}, {0, 30}};
  while (rows.size() < 21) rows.push_back({1, 1});
  cut.stream.set("page", page);
  cut.stream.set("outline", wordsRecord(outlineWords(rows)));
  ASSERT_EQ(cut.run(), 0);
  EXPECT_EQ(test::valueAt<cv::Mat>(cut.stream, "out").size(), cv::Size(100, 30));

  std::vector<cv::Point> outline;
  const cv::Mat bent = curvedLinePage(outline);
  rows.clear();
  for (const cv::Point& p : outline) rows.push_back({p.x, p.y});
  cut.stream.set("page", bent);
  cut.stream.set("outline", wordsRecord(outlineWords(rows)));
  ASSERT_EQ(cut.run(), 0) << cut.error();
  EXPECT_TRUE(samePixels(test::valueAt<cv::Mat>(cut.stream, "out"), ocr::rectifyCurvedLine(bent, outline)));
}

TEST(OcrRecognizePreNode, RefusesOutlinesItCannotCut) {
  const test::CapturedLog log;
  struct Case {
    std::vector<int32_t> words;
    std::string message;
    int32_t length = -1;  // the record's word count; -1: all of the words
  };
  const Case cases[] = {
      {outlineWords({{0, 0, 1}, {5, 5, 1}}), "OcrRecognizePre node points is empty!"},  // rows of three
      {{}, "OcrRecognizePre node points is empty!"},
      {outlineWords({{0, 0}, {10, 0}, {10, 10}}), "OcrRecognizePre node points size < 4!"},
      {outlineWords({{0, 0}, {10, 0}, {10, 101}, {0, 101}}),
       "OcrRecognizePre node points lie off the image!"},
      {outlineWords({{0, 0}, {10, 0}, {10, 0}, {0, 0}}),
       "OcrRecognizePre node cannot cut the line: empty region"},
      {outlineWords({{0, 0}, {20, 20}, {10, 10}, {5, 5}}),
       "OcrRecognizePre node cannot cut the line: singular perspective matrix"},
      // Words past the record's length are not read: its last row is cut short.
      {outlineWords({{0, 0}, {10, 0}, {10, 10}, {0, 10}}), "OcrRecognizePre node points is empty!", 12},
  };
  for (const Case& c : cases) {
    test::NodeHarness cut(R"({"nodeType": "OCRRecognizePreNode"})", {"page", "outline"});
    cut.stream.set("page", gradientPage(200, 100));
    InputData outline = c.words.empty() ? InputData{} : wordsRecord(c.words);
    if (c.length >= 0) outline.length = c.length;
    cut.stream.set("outline", outline);
    EXPECT_EQ(cut.run(), 8) << c.message;
    EXPECT_EQ(cut.error(), c.message);
    EXPECT_EQ(cut.stream.find("out"), nullptr);
    EXPECT_EQ(cut.stream.find("page"), nullptr);  // taken, not put back
  }
}

}  // namespace
}  // namespace vindral
