// Pages of printed English that the tests render themselves, and how well a reading matches them.
#pragma once

#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace vindral::test {

struct PageStyle {
  std::vector<int> textHeights{28};  ///< pixel heights of the lines' capitals, used in turn
  double skewDegrees = 0;            ///< the page turned counter-clockwise by this much
  bool upsideDown = false;
  bool curvedLine = false;  ///< the first line bent along an arc
};

struct Page {
  cv::Mat image;  ///< 8-bit BGR, dark text on white
  std::vector<std::string> lines;
};

/// Ten lines of English that no model has seen in this order.
std::vector<std::string> sampleLines();

/// The lines printed one below the other in the image library's own sans-serif face.
Page renderPage(const std::vector<std::string>& lines, const PageStyle& style = {});

/// The x of each character's centre on an unskewed page whose first line is `line` at `textHeight`.
std::vector<double> characterCentres(const std::string& line, int textHeight);

/// The share of the expected characters read right, blanks left out, over the lines joined in order (the
/// characters of scoreReading, in PageScore.h).
double characterAccuracy(const std::vector<std::string>& expected, const std::vector<std::string>& read);

}  // namespace vindral::test
