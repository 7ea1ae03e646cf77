// Reads the text lines of a page through two graphs of the library: detection, then per line its cut,
// direction and text. Uses the public header only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "vindral.h"

namespace vindral::example {

using Outline = std::vector<cv::Point>;

struct Line {
  Outline outline;   ///< page pixels; a curved line's upper edge left to right, then its lower edge back
  std::string text;  ///< UTF-8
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

/// Graphs of one configuration, each run on one input shape: the inference runtime keeps the prepared kernels
/// of few shapes per model, and a model that runs on a shape it has not kept costs several times a run it has
/// (measured: 25 to 40 ms more for a page's detection or a run of lines), while a graph of its own costs its
/// model's loading (about 100 ms) and memory once. So a shape seen on an earlier page, which comes again,
/// gets a graph of its own; one seen first runs on a graph that all such shapes share. Past `capacity` graphs
/// of their own, the one used least recently is replaced (its model loaded anew).
class GraphPool {
 public:
  /// A shape as the caller names it: the sizes of the model's input, for one.
  using Shape = std::vector<int>;

  GraphPool(const std::vector<std::u16string>& directories, const std::filesystem::path& config,
            size_t capacity);
  /// Whether the configuration makes a graph.
  bool ready() const;
  /// Starts a page: the shapes asked for until now count as seen on an earlier page.
  void newPage();
  /// The graph that runs `shape`; null when no graph could be made.
  Graph* forShape(const Shape& shape);

 private:
  struct Slot {
    std::unique_ptr<Graph> graph;
    Shape shape;
    uint64_t used = 0;  ///< when it was last given out
  };
  std::vector<std::u16string> m_directories;
  std::filesystem::path m_config;
  size_t m_capacity;
  std::unique_ptr<Graph> m_shared;
  std::vector<Slot> m_slots;
  std::vector<Shape> m_earlier, m_thisPage;  ///< the shapes asked for on earlier pages, and on this one
  uint64_t m_clock = 0;
};

/// The graphs of a detection configuration (In: "image". Out: "boxes"), a line configuration (In: "image",
/// "outline". Out: "direction": the line fitted into 48 × 192, "line": the cut line 48 rows high), a
/// direction configuration (In: "image", fitted lines one below the other. Out: "direction", two scores per
/// line: upright, upside down) and a text configuration (In: "image", lines of one width one below the other.
/// Out: "text", each line's text closed by U+241E), over the resource files of `directories`. One page at a
/// time. The direction of a page is scored on up to 16 of its lines in one run; lines of similar width are
/// read together, each padded to one of a few widths.
class PageReader {
 public:
  /// The configurations "detect.json", "line.json", "direction.json" and "text.json" of `configs`.
  PageReader(const std::vector<std::u16string>& directories, const std::filesystem::path& configs);
  /// Those of `configs` with the detection of `detect`, which sizes the page itself. `lowerEdgeLeftToRight`:
  /// that detection lists a curved line's lower edge from left to right, and the reader turns it round for
  /// the line's cut.
  PageReader(const std::vector<std::u16string>& directories, const std::filesystem::path& configs,
             const std::filesystem::path& detect, bool lowerEdgeLeftToRight);

  bool ready() const;

  /// The page's lines in reading order, the recogniser's full-width punctuation as ASCII, without the lines
  /// read as no text or as symbols alone; false with the library's message when a graph fails. A page whose
  /// lines are mostly upside down is turned and its lines found again: they then hold the turned page's
  /// pixels. The text is read once, after that decision.
  bool read(const cv::Mat& page, std::vector<Line>& lines, std::string& error);
  /// Whether the last page read was turned.
  bool turned() const { return m_turned; }
  /// The model runs of the last page read, in order: per run its model and its line count and width (for
  /// the detection, the rows and columns of the page as detected, before its padding; a direction or
  /// recognition run's count includes the grey lines that fill it up).
  struct Run {
    enum Model { Detection, Direction, Recognition } model;
    int lines = 0, width = 0;
  };
  const std::vector<Run>& runs() const { return m_runs; }

 private:
  /// The page's outlines, and each line's cut and its fitting for the direction model.
  bool findLines(const cv::Mat& page, std::vector<Line>& lines, std::vector<cv::Mat>& cuts,
                 std::vector<cv::Mat>& fitted, std::string& error);
  /// The line's cut, 48 rows high, and its fitting into 48 × 192, through `graph`; the region around the
  /// line enlarged by `enlarge` first (1: as it is).
  static bool cutLine(Graph& graph, const cv::Mat& page, const Line& line, double enlarge, cv::Mat& cut,
                      cv::Mat& fitted, std::string& error);
  /// How many of the lines lean upside down, all scored in one run.
  bool countUpsideDown(const std::vector<cv::Mat>& fitted, size_t& upsideDown, std::string& error);
  /// The text of every line, lines of one of the few widths read together.
  bool readTexts(std::vector<Line>& lines, const std::vector<cv::Mat>& cuts, std::string& error);

  /// Detection graphs: for the example's own detection one per size of page detected; another detection
  /// sizes pages itself and runs on one graph.
  GraphPool m_detect;
  bool m_ownDetection = false;
  /// Line graphs, one per thread that cuts lines: a page's lines are cut side by side.
  std::vector<std::unique_ptr<Graph>> m_lines;
  Graph m_direction;
  GraphPool m_text;
  bool m_lowerEdgeLeftToRight = false;
  bool m_turned = false;
  std::vector<Run> m_runs;
};

/// The UTF-8 text of the wide string under `name`, taken out of the graph; empty when there is none.
std::string readText(Graph& graph, const char* name);

/// Where set-up puts the converted models: the OCR models' folder in the dependency cache
/// (${XDG_CACHE_HOME:-~/.cache}/vindral).
std::u16string defaultModelFolder();

/// The size a page of `page` is detected at: its own, but for a page whose long side is below 736 (scaled up
/// to it) or above 2000 (scaled down to it), in proportion, each side truncated.
cv::Size detectionSize(const cv::Size& page);

/// The code points of UTF-8 `text`, a broken sequence as U+FFFD.
std::vector<uint32_t> codePoints(const std::string& text);

/// Puts the lines in reading order, block by block: the page is parted at its columns (gaps along x, across
/// every line beside them, of at least 0.8 line heights) and else at its widest gap along y, again within
/// each part, down to single rows, which are read left to right. The lines of one row become one line, their
/// texts joined by a blank. A part that no gap divides (a skewed page) is read by rows: a line joins the row
/// whose first line's vertical span holds its centre.
void arrangeReadingOrder(std::vector<Line>& lines);

}  // namespace vindral::example
