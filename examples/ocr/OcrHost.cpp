// vindral-ocr: prints the text lines of page images, in reading order. A host of the library like any other:
// it uses the public header only, and the image codec is its own.
//
//   vindral-ocr [--models DIR] [--configs DIR] [--draw OUT.png] IMAGE...
//
// With several images, each page's lines follow the last page's after one empty line. A missing or
// unreadable image ends the program with one line on standard error and exit code 2.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/core/utils/logger.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "vindral.h"

namespace {

using vindral::GraphInterface;

constexpr int kExitUsage = 1;
constexpr int kExitImage = 2;
constexpr int kExitLibrary = 3;
constexpr int kLineMargin = 8;            // pixels kept around a line when it is cut for recognition
constexpr float kUpsideDownShare = 0.5f;  // of the lines' votes that turns a page

/// A graph that is destroyed with its owner.
class Graph {
 public:
  Graph(const std::vector<std::u16string>& directories, const std::filesystem::path& config) {
    std::vector<const char16_t*> pointers;
    for (const auto& directory : directories) pointers.push_back(directory.c_str());
    const std::u16string path = config.u16string();
    m_result = createGraphByPath(pointers.data(), static_cast<int32_t>(pointers.size()), path.c_str(), &m_graph);
  }
  ~Graph() { destroyGraph(&m_graph); }
  Graph(const Graph&) = delete;
  Graph& operator=(const Graph&) = delete;

  explicit operator bool() const { return m_graph != nullptr; }
  int result() const { return m_result; }
  GraphInterface* operator->() const { return m_graph; }

  std::string error() const {
    size_t length = 0;
    if (m_graph->getErrorMsgLength(&length) != 0 || length == 0) return "no error text";
    std::string text(length, '\0');
    m_graph->getErrorMsg(text.data());
    text.pop_back();
    return text;
  }

 private:
  GraphInterface* m_graph = nullptr;
  int m_result = 0;
};

using Outline = std::vector<cv::Point>;

struct Line {
  Outline outline;
  std::string text;
  float upright = 0, upsideDown = 0;
};

vindral::InputDesc imageInput(const cv::Mat& image) {
  return vindral::InputDesc{vindral::InputKind_Image, 0, 0, image.data, 0, image.rows, image.cols,
                            image.channels(), 1, static_cast<int32_t>(image.step[0])};
}

/// The box list as outlines: B, then per box its point count, then per point its size and values.
std::vector<Outline> readBoxes(Graph& graph, const char* name) {
  int32_t count = 0;
  if (graph->getOutputSize(name, &count) != 0) return {};
  int32_t bytes = 0;
  if (graph->getOutputByteSize(name, &bytes) != 0 || bytes <= 0) return {};
  std::vector<int32_t> words(static_cast<size_t>(bytes) / sizeof(int32_t));
  if (graph->getOutputInts(name, words.data()) != 0) return {};
  std::vector<Outline> outlines;
  size_t at = 1;
  for (int32_t b = 0; b < words[0] && at < words.size(); ++b) {
    const int32_t points = words[at++];
    Outline outline;
    for (int32_t p = 0; p < points && at < words.size(); ++p) {
      const int32_t size = words[at++];
      if (size >= 2) outline.emplace_back(words[at], words[at + 1]);
      at += static_cast<size_t>(size);
    }
    outlines.push_back(std::move(outline));
  }
  return outlines;
}

std::string readText(Graph& graph, const char* name) {
  int32_t bytes = 0;
  if (graph->getOutputByteSize(name, &bytes) != 0 || bytes < 2) return {};
  std::u16string text(static_cast<size_t>(bytes) / 2, u'\0');
  if (graph->getOutputWString(name, text.data()) != 0) return {};
  text.resize(std::char_traits<char16_t>::length(text.c_str()));
  std::string utf8;
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size()) c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    if (c < 0x80) {
      utf8 += static_cast<char>(c);
    } else if (c < 0x800) {
      utf8 += static_cast<char>(0xC0 | (c >> 6)), utf8 += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      utf8 += static_cast<char>(0xE0 | (c >> 12)), utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      utf8 += static_cast<char>(0xF0 | (c >> 18)), utf8 += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F)), utf8 += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return utf8;
}

/// Reading order: rows from the top, a line joining the row whose vertical span its centre falls in, and
/// left to right within a row.
void sortReadingOrder(std::vector<Line>& lines) {
  const auto span = [](const Outline& o) {
    const auto [low, high] = std::minmax_element(o.begin(), o.end(),
                                                 [](const cv::Point& a, const cv::Point& b) { return a.y < b.y; });
    return std::pair(low->y, high->y);
  };
  const auto left = [](const Outline& o) {
    return std::min_element(o.begin(), o.end(), [](const cv::Point& a, const cv::Point& b) { return a.x < b.x; })->x;
  };
  std::stable_sort(lines.begin(), lines.end(),
                   [&](const Line& a, const Line& b) { return span(a.outline).first < span(b.outline).first; });
  std::vector<std::vector<Line>> rows;
  for (Line& line : lines) {
    const auto [top, bottom] = span(line.outline);
    const int centre = (top + bottom) / 2;
    if (!rows.empty()) {
      const auto [rowTop, rowBottom] = span(rows.back().front().outline);
      if (centre >= rowTop && centre <= rowBottom) {
        rows.back().push_back(std::move(line));
        continue;
      }
    }
    rows.push_back({std::move(line)});
  }
  lines.clear();
  for (auto& row : rows) {
    std::stable_sort(row.begin(), row.end(),
                     [&](const Line& a, const Line& b) { return left(a.outline) < left(b.outline); });
    for (Line& line : row) lines.push_back(std::move(line));
  }
}

class PageReader {
 public:
  PageReader(const std::vector<std::u16string>& directories, const std::filesystem::path& configs)
      : m_detect(directories, configs / "detect.json"), m_recognize(directories, configs / "recognize.json") {}

  bool ready() const { return m_detect && m_recognize; }

  /// The page's lines in reading order; false with a message when the library fails.
  bool read(const cv::Mat& page, std::vector<Line>& lines, std::string& error) {
    m_turned = false;
    if (!readOnce(page, lines, error)) return false;
    // The direction of a page is decided by all its lines; an upside-down page is turned exactly and read
    // again, so that its lines come in their own reading order.
    size_t upsideDown = 0;
    for (const Line& line : lines) upsideDown += line.upsideDown > line.upright ? 1 : 0;
    if (lines.empty() || static_cast<float>(upsideDown) <= kUpsideDownShare * static_cast<float>(lines.size()))
      return true;
    cv::Mat turned;
    cv::flip(page, turned, -1);
    m_turned = true;
    return readOnce(turned, lines, error);
  }

  bool turned() const { return m_turned; }

 private:
  bool readOnce(const cv::Mat& page, std::vector<Line>& lines, std::string& error) {
    lines.clear();
    const vindral::InputDesc image = imageInput(page);
    if (m_detect->setInput("image", &image) != 0 || m_detect->run() != 0) {
      error = m_detect.error();
      return false;
    }
    for (Outline& outline : readBoxes(m_detect, "boxes")) {
      if (outline.size() == 22) std::reverse(outline.begin() + 11, outline.end());
      Line line{std::move(outline), {}, 0, 0};
      if (!recognize(page, line, error)) return false;
      lines.push_back(std::move(line));
    }
    sortReadingOrder(lines);
    return true;
  }

  /// Reads one line from a sub-image around it, its points shifted into it.
  bool recognize(const cv::Mat& page, Line& line, std::string& error) {
    cv::Rect around = cv::boundingRect(line.outline);
    around.x -= kLineMargin, around.y -= kLineMargin;
    around.width += 2 * kLineMargin + 1, around.height += 2 * kLineMargin + 1;
    around &= cv::Rect(0, 0, page.cols, page.rows);
    const cv::Mat part = page(around);
    std::vector<int32_t> words{static_cast<int32_t>(line.outline.size())};
    for (const cv::Point& p : line.outline) {
      words.push_back(2);
      words.push_back(p.x - around.x);
      words.push_back(p.y - around.y);
    }
    const vindral::InputDesc image = imageInput(part);
    const vindral::InputDesc outline{vindral::InputKind_Int32, 0, 0, words.data(), static_cast<int32_t>(words.size()),
                                     0, 0, 0, 0, 0};
    if (m_recognize->setInput("image", &image) != 0 || m_recognize->setInput("outline", &outline) != 0 ||
        m_recognize->run() != 0) {
      error = m_recognize.error();
      return false;
    }
    line.text = readText(m_recognize, "text");
    float scores[2] = {0, 0};
    int32_t count = 0;
    if (m_recognize->getOutputSize("direction", &count) == 0 && count == 2)
      m_recognize->getOutputFloats("direction", scores);
    line.upright = scores[0];
    line.upsideDown = scores[1];
    return true;
  }

  Graph m_detect;
  Graph m_recognize;
  bool m_turned = false;
};

std::u16string defaultModels() {
  const char* cache = std::getenv("XDG_CACHE_HOME");
  const char* home = std::getenv("HOME");
  std::filesystem::path base = cache && *cache ? std::filesystem::path(cache)
                                               : std::filesystem::path(home ? home : ".") / ".cache";
  return (base / "vindral" / "ocr-models-1.4.2").u16string();
}

}  // namespace

int main(int argc, char** argv) {
  cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);  // our own line says what failed
  std::u16string models = defaultModels();
  std::filesystem::path configs = VINDRAL_OCR_CONFIGS;
  std::string draw;
  std::vector<std::string> images;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if ((arg == "--models" || arg == "--configs" || arg == "--draw") && i + 1 < argc) {
      const std::string value = argv[++i];
      if (arg == "--models") models = std::filesystem::path(value).u16string();
      if (arg == "--configs") configs = value;
      if (arg == "--draw") draw = value;
    } else if (!arg.empty() && arg[0] == '-') {
      std::fprintf(stderr, "usage: vindral-ocr [--models DIR] [--configs DIR] [--draw OUT.png] IMAGE...\n");
      return kExitUsage;
    } else {
      images.push_back(arg);
    }
  }
  if (images.empty()) {
    std::fprintf(stderr, "usage: vindral-ocr [--models DIR] [--configs DIR] [--draw OUT.png] IMAGE...\n");
    return kExitUsage;
  }
  // Every image is read before any graph is made, so that a bad argument costs nothing.
  std::vector<cv::Mat> pages;
  for (const std::string& path : images) {
    cv::Mat page = cv::imread(path, cv::IMREAD_COLOR);
    if (page.empty()) {
      std::fprintf(stderr, "vindral-ocr: cannot read the image %s\n", path.c_str());
      return kExitImage;
    }
    pages.push_back(std::move(page));
  }

  PageReader reader({configs.u16string(), models}, configs);
  if (!reader.ready()) {
    std::fprintf(stderr, "vindral-ocr: cannot set up the graphs from %s (models in %s)\n", configs.c_str(),
                 std::filesystem::path(models).c_str());
    return kExitLibrary;
  }
  for (size_t p = 0; p < pages.size(); ++p) {
    std::vector<Line> lines;
    std::string error;
    if (!reader.read(pages[p], lines, error)) {
      std::fprintf(stderr, "vindral-ocr: %s: %s\n", images[p].c_str(), error.c_str());
      return kExitLibrary;
    }
    if (p > 0) std::printf("\n");
    for (const Line& line : lines) std::printf("%s\n", line.text.c_str());
    if (!draw.empty()) {
      cv::Mat drawn;
      if (reader.turned())
        cv::flip(pages[p], drawn, -1);
      else
        drawn = pages[p].clone();
      for (const Line& line : lines)
        cv::polylines(drawn, std::vector<Outline>{line.outline}, true, cv::Scalar(0, 0, 255), 2);
      cv::imwrite(draw, drawn);
    }
  }
  return 0;
}
