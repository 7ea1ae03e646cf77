// Reads the text lines of a page through two graphs of the library: detection, then per line its cut,
// direction and text. Uses the public header only.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "vindral.h"

namespace vindral::example {

using Outline = std::vector<cv::Point>;

struct Line {
  Outline outline;   ///< page pixels; a curved line's upper edge left to right, then its lower edge back
  std::string text;  ///< UTF-8
  float upright = 0, upsideDown = 0;  ///< the direction model's scores
};

/// A graph that is destroyed with its owner.
class Graph {
 public:
  Graph(const std::vector<std::u16string>& directories, const std::filesystem::path& config);
  ~Graph();
  Graph(const Graph&) = delete;
  Graph& operator=(const Graph&) = delete;

  explicit operator bool() const { return m_graph != nullptr; }
  GraphInterface* operator->() const { return m_graph; }
  /// The graph's held error text.
  std::string error() const;

 private:
  GraphInterface* m_graph = nullptr;
};

/// The graphs of a detection configuration (In: "image". Out: "boxes") and a recognition configuration (In:
/// "image", "outline". Out: "text", "direction"), over the resource files of `directories`. One page at a
/// time.
class PageReader {
 public:
  /// The configurations "detect.json" and "recognize.json" of `configs`.
  PageReader(const std::vector<std::u16string>& directories, const std::filesystem::path& configs);
  /// `lowerEdgeLeftToRight`: the detection lists a curved line's lower edge from left to right, and the
  /// reader turns it round for the line's cut.
  PageReader(const std::vector<std::u16string>& directories, const std::filesystem::path& detect,
             const std::filesystem::path& recognize, bool lowerEdgeLeftToRight);

  bool ready() const { return m_detect && m_recognize; }

  /// The page's lines in reading order; false with the library's message when a graph fails. A page whose
  /// lines are mostly upside down is turned and read again: its lines then hold the turned page's pixels.
  bool read(const cv::Mat& page, std::vector<Line>& lines, std::string& error);
  /// Whether the last page read was turned.
  bool turned() const { return m_turned; }

 private:
  bool readOnce(const cv::Mat& page, std::vector<Line>& lines, std::string& error);
  bool recognize(const cv::Mat& page, Line& line, std::string& error);

  Graph m_detect;
  Graph m_recognize;
  bool m_lowerEdgeLeftToRight = false;
  bool m_turned = false;
};

/// Where set-up puts the converted models: the OCR models' folder in the dependency cache
/// (${XDG_CACHE_HOME:-~/.cache}/vindral).
std::u16string defaultModelFolder();

/// Reading order: rows from the top, a line joining the row whose vertical span holds its centre, left to
/// right within a row.
void sortReadingOrder(std::vector<Line>& lines);

}  // namespace vindral::example
