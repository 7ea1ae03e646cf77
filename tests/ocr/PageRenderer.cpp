/*
 * Draws each line of text on a strip of its own, stacks the strips down a white page inside a
 * margin, then applies the skew and last the half turn to the whole page. The first strip can be
 * bent along an arc before it is placed. The character centres are measured with the same scale,
 * stroke and indent as the drawing, so a change to how a line is drawn must be made in both.
 */
#include "ocr/PageRenderer.h"

#include "ocr/PageScore.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

namespace vindral::test {

namespace {

constexpr int kFont = cv::FONT_HERSHEY_SIMPLEX;
constexpr int kMargin = 40;
constexpr int kIndent = 2;
const cv::Scalar kInk(30, 30, 30), kPaper(255, 255, 255);

/// The line bent along a shallow arc: every column moved down by a parabola of its position.
cv::Mat bend(const cv::Mat& strip, int sag) {
  cv::Mat bent(strip.rows + sag, strip.cols, strip.type(), kPaper);
  cv::Mat mapX(bent.size(), CV_32FC1), mapY(bent.size(), CV_32FC1);
  for (int y = 0; y < bent.rows; ++y)
    for (int x = 0; x < bent.cols; ++x) {
      // Each output pixel looks up its source row, so subtracting the offset moves the column
      // down. At x = 0, u is -1 and the offset 0; at mid-width u is 0 and the offset is the full
      // sag, hence the extra sag rows.
      const double u = 2.0 * x / strip.cols - 1;
      mapX.at<float>(y, x) = static_cast<float>(x);
      mapY.at<float>(y, x) = static_cast<float>(y - sag * (1 - u * u));
    }
  cv::remap(strip, bent, mapX, mapY, cv::INTER_LINEAR, cv::BORDER_CONSTANT, kPaper);
  return bent;
}

}  // namespace

std::vector<std::string> sampleLines() {
  return {"Quarterly report of the harbour office",    "Seven ships arrived before noon on Tuesday.",
          "The crane on pier 4 needs new cables.",     "Invoice 2031-B was paid in full: 1,250.75 EUR",
          "Please send the signed forms by 14 March.", "Wind from the north west, force 5 to 6.",
          "Jackdaws love my big sphinx of quartz.",    "Room 12 is locked; ask the porter for keys.",
          "Next inspection: Friday, 9:30 at gate C.",  "All visitors must wear a yellow vest."};
}

Page renderPage(const std::vector<std::string>& lines, const PageStyle& style) {
  std::vector<cv::Mat> strips;
  int width = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    // The heights are used in turn by a modulo, so the list must not be empty when there are
    // lines.
    const int height = style.textHeights[i % style.textHeights.size()];
    const double scale = cv::getFontScaleFromHeight(kFont, height, 2);
    // Integer division gives 2 for a height of 28 but 0 for 10, which is raised to 1.
    const int thickness = std::max(1, height / 14);
    int baseline = 0;
    const cv::Size size = cv::getTextSize(lines[i], kFont, scale, thickness, &baseline);
    cv::Mat strip(size.height + baseline + height, size.width + 4, CV_8UC3, kPaper);
    cv::putText(strip, lines[i], cv::Point(kIndent, height / 2 + size.height), kFont, scale, kInk, thickness,
                cv::LINE_AA);
    if (style.curvedLine && i == 0) strip = bend(strip, height);
    width = std::max(width, strip.cols);
    strips.push_back(strip);
  }
  int height = 2 * kMargin;
  for (const cv::Mat& strip : strips) height += strip.rows;
  Page page{cv::Mat(std::max(height, 2 * kMargin), width + 2 * kMargin, CV_8UC3, kPaper), lines};
  int y = kMargin;
  for (const cv::Mat& strip : strips) {
    strip.copyTo(page.image(cv::Rect(kMargin, y, strip.cols, strip.rows)));
    y += strip.rows;
  }
  if (style.skewDegrees != 0) {
    const cv::Point2f centre(static_cast<float>(page.image.cols) / 2,
                             static_cast<float>(page.image.rows) / 2);
    // The page keeps its size, so whatever turns past an edge is cut off and the uncovered corners
    // become paper.
    const cv::Mat turn = cv::getRotationMatrix2D(centre, style.skewDegrees, 1.0);
    cv::Mat skewed;
    cv::warpAffine(page.image, skewed, turn, page.image.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                   kPaper);
    page.image = skewed;
  }
  if (style.upsideDown) cv::flip(page.image, page.image, -1);
  return page;
}

// Measures the text up to and including each character and takes the middle of its share: widths
// of 20 before and 36 through give 40 + 2 + 28 = 70. It steps by byte, so a multi-byte character
// would give several centres.
std::vector<double> characterCentres(const std::string& line, int textHeight) {
  const double scale = cv::getFontScaleFromHeight(kFont, textHeight, 2);
  const int thickness = std::max(1, textHeight / 14);
  std::vector<double> centres;
  int baseline = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    const double before =
        i == 0 ? 0 : cv::getTextSize(line.substr(0, i), kFont, scale, thickness, &baseline).width;
    const double through = cv::getTextSize(line.substr(0, i + 1), kFont, scale, thickness, &baseline).width;
    centres.push_back(kMargin + kIndent + (before + through) / 2);
  }
  return centres;
}

double characterAccuracy(const std::vector<std::string>& expected, const std::vector<std::string>& read) {
  return scoreReading(expected, read, true).characters;
}

}  // namespace vindral::test
