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

/// The graphs of a detection configuration (In: "image". Out: "boxes"), a line configuration (In: "image",
/// "outline". Out: "direction", "line": the cut line 48 rows high) and a text configuration (In: "image",
/// lines of one width one below the other. Out: "text", each line's text closed by U+241E), over the resource
/// files of `directories`. One page at a time. Lines of similar width are read in one run, each padded to the
/// widest of its run.
class PageReader {
 public:
  /// The configurations "detect.json", "line.json" and "text.json" of `configs`.
  PageReader(const std::vector<std::u16string>& directories, const std::filesystem::path& configs);
  /// `lowerEdgeLeftToRight`: the detection lists a curved line's lower edge from left to right, and the
  /// reader turns it round for the line's cut.
  PageReader(const std::vector<std::u16string>& directories, const std::filesystem::path& detect,
             const std::filesystem::path& line, const std::filesystem::path& text, bool lowerEdgeLeftToRight);

  bool ready() const { return m_detect && m_line && m_text; }

  /// The page's lines in reading order; false with the library's message when a graph fails. A page whose
  /// lines are mostly upside down is turned and its lines found again: they then hold the turned page's
  /// pixels. The text is read once, after that decision.
  bool read(const cv::Mat& page, std::vector<Line>& lines, std::string& error);
  /// Whether the last page read was turned.
  bool turned() const { return m_turned; }
  /// The recogniser's runs of the last page read: per run its line count and width.
  struct Run {
    int lines = 0, width = 0;
  };
  const std::vector<Run>& runs() const { return m_runs; }

 private:
  /// The page's outlines, each line's direction scores and its cut.
  bool findLines(const cv::Mat& page, std::vector<Line>& lines, std::vector<cv::Mat>& cuts,
                 std::string& error);
  /// The line's direction scores and its cut, 48 rows high.
  bool cutLine(const cv::Mat& page, Line& line, cv::Mat& cut, std::string& error);
  /// The text of every line, lines of similar width in one run.
  bool readTexts(std::vector<Line>& lines, const std::vector<cv::Mat>& cuts, std::string& error);

  Graph m_detect;
  Graph m_line;
  Graph m_text;
  bool m_lowerEdgeLeftToRight = false;
  bool m_turned = false;
  std::vector<Run> m_runs;
};

/// The UTF-8 text of the wide string under `name`, taken out of the graph; empty when there is none.
std::string readText(Graph& graph, const char* name);

/// Where set-up puts the converted models: the OCR models' folder in the dependency cache
/// (${XDG_CACHE_HOME:-~/.cache}/vindral).
std::u16string defaultModelFolder();

/// Reading order: rows from the top, a line joining the row whose vertical span holds its centre, left to
/// right within a row.
void sortReadingOrder(std::vector<Line>& lines);

}  // namespace vindral::example
