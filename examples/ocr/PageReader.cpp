#include "PageReader.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>
#include <utility>

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

namespace vindral::example {

namespace {

constexpr int kDetectionMultiple = 32;  // detect.json pads the page to multiples of this
constexpr int kLineMargin = 8;          // pixels kept around a line when it is cut for recognition
// Print whose lines are detected lower than this many pixels is enlarged to it before the cut, by at most
// the second factor.
constexpr float kSmallLine = 40;
constexpr float kMostEnlarged = 3;
// The page is detected at its own size, but a page whose long side is shorter than the first is scaled up to
// it, and one whose long side is longer than the second scaled down to it.
constexpr float kSmallPageSide = 736;
constexpr float kLargePageSide = 2000;
// The detection's graphs: one per size of page detected, at most this many.
constexpr size_t kDetectionGraphs = 16;
constexpr float kUpsideDownShare = 0.5f;  // of the lines that must lean upside down to turn the page
// Reading order: a region whose lines span at most this many line heights is one row; a gap along x of at
// least this many line heights parts columns.
constexpr float kOneRow = 1.5f;
constexpr float kColumnGap = 0.8f;
constexpr size_t kCurvedPoints = 22;
// A curved outline whose centre strays from a straight line by at most this share of its thickness, at a
// slant of at least this many degrees, is cut as a turned rectangle.
constexpr float kStraightLine = 0.4f;
constexpr float kSlantedLine = 10;
constexpr float kSlantedEnds = 0.3f;  // of its thickness that such a rectangle reaches past each end
constexpr size_t kEdgePoints = 11;
constexpr int kTextHeight = 48;       // the recogniser's and the direction model's line height
constexpr int kDirectionWidth = 192;  // the direction model's line width
constexpr size_t kDirectionsPerRun = 16;
constexpr size_t kMaxCutters = 8;  // threads that cut a page's lines
constexpr int kChannels = 3;
// Recognition: lines are read at the widths kNarrowestRun · kWidthStep^k, up to kLinesPerRun of one width in
// a run of about kColumnsPerRun columns in all; the runs' shapes are spread over at most kTextGraphs graphs.
constexpr double kNarrowestRun = 96;
constexpr double kWidthStep = 1.5;
constexpr size_t kLinesPerRun = 8;
constexpr int kColumnsPerRun = 8192;
constexpr size_t kTextGraphs = 24;
// What a run of the recogniser costs beyond its pixels, in columns of one line, once its shape is prepared
// (measured on a machine of 15 cores: about a millisecond); a line read alone costs half as much again per
// column as one of a run of several.
constexpr int64_t kRunCostColumns = 300;
// A run's lines are padded to its width with mid grey, which normalises to 0 as the recogniser's padding,
// after this many columns of their own background.
constexpr int kBackgroundColumns = 4;
const cv::Scalar kPadding(128, 128, 128);
constexpr const char* kLineSeparator = "\xE2\x90\x9E";  // U+241E, which closes each line of a run

InputDesc imageInput(const cv::Mat& image) {
  return InputDesc{InputKind_Image,
                   0,
                   0,
                   image.data,
                   0,
                   image.rows,
                   image.cols,
                   image.channels(),
                   1,
                   static_cast<int32_t>(image.step[0])};
}

/// The box list: B, then per box its point count, then per point its size and values.
std::vector<Outline> readBoxes(Graph& graph, const char* name) {
  int32_t bytes = 0;
  if (graph->getOutputByteSize(name, &bytes) != 0 || bytes < static_cast<int32_t>(sizeof(int32_t))) return {};
  std::vector<int32_t> words(static_cast<size_t>(bytes) / sizeof(int32_t));
  if (graph->getOutputInts(name, words.data()) != 0) return {};
  std::vector<Outline> outlines;
  size_t at = 1;
  for (int32_t b = 0; b < words[0] && at < words.size(); ++b) {
    const int32_t points = words[at++];
    Outline outline;
    for (int32_t p = 0; p < points && at < words.size(); ++p) {
      const auto size = static_cast<size_t>(std::max(words[at++], 0));
      if (size >= 2 && at + 1 < words.size()) outline.emplace_back(words[at], words[at + 1]);
      at += size;
    }
    outlines.push_back(std::move(outline));
  }
  return outlines;
}

void appendUtf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

/// The width a line of `columns` is read at: the least of the widths kNarrowestRun · kWidthStep^k (rounded up
/// to 8 columns) that holds it. Lines are read at a few widths only, each a shape the runtime keeps prepared.
int runWidth(int columns) {
  double width = kNarrowestRun;
  while (width < columns) width *= kWidthStep;
  return (static_cast<int>(std::ceil(width)) + 7) / 8 * 8;
}

/// The lines of a run `width` wide: kLinesPerRun, fewer for wide lines (about kColumnsPerRun in all), at
/// least one.
size_t linesPerRun(int width) {
  return std::clamp<size_t>(static_cast<size_t>(kColumnsPerRun / std::max(width, 1)), 1, kLinesPerRun);
}

/// The runs that read `count` lines of one width: full runs of `perRun` lines, and what is left either as a
/// run filled up with grey or as runs of one line each, whichever costs fewer columns (a run costing
/// kRunCostColumns beyond its pixels, a line alone half as much again per column). Each entry is a run's
/// count of lines, filled up or not.
std::vector<size_t> planRuns(size_t count, size_t perRun, int width) {
  std::vector<size_t> runs(count / perRun, perRun);
  const size_t left = count % perRun;
  if (left == 0) return runs;
  const int64_t filled = static_cast<int64_t>(perRun) * width;
  const int64_t single = static_cast<int64_t>(left) * (width * 3 / 2 + kRunCostColumns);
  if (filled <= single)
    runs.push_back(left);  // filled up to perRun
  else
    runs.insert(runs.end(), left, 1);
  return runs;
}

/// The outline a line is cut along. A curved line's outline is sampled in vertical slices, which cut a
/// slanted line's ends across and take part of its first and last letters: a curved outline whose centre
/// runs straight and at a slant is cut along the least turned rectangle around it instead, a little longer at
/// both ends, its corners top-left, top-right, bottom-right, bottom-left along the line. Any other outline is
/// cut as it is.
Outline cutOutline(const Outline& outline) {
  if (outline.size() != kCurvedPoints) return outline;
  std::vector<cv::Point2f> centre;
  for (size_t i = 0; i < kEdgePoints; ++i)
    centre.push_back((cv::Point2f(outline[i]) + cv::Point2f(outline[kCurvedPoints - 1 - i])) / 2);
  cv::Vec4f fitted;
  cv::fitLine(centre, fitted, cv::DIST_L2, 0, 0.01, 0.01);
  const cv::Point2f along(fitted[0], fitted[1]), through(fitted[2], fitted[3]);
  const cv::RotatedRect box = cv::minAreaRect(outline);
  const float thickness = std::min(box.size.width, box.size.height);
  float off = 0;
  for (const cv::Point2f& p : centre)
    off = std::max(off, static_cast<float>(std::abs((p - through).cross(along))));
  const float slant = std::abs(std::atan2(along.y, along.x)) * 180 / static_cast<float>(CV_PI);
  if (std::min(slant, 180 - slant) < kSlantedLine || off > kStraightLine * thickness) return outline;
  // The rectangle's corners from its centre: along the line to the right, and across it upwards.
  const cv::Point2f right = along.x < 0 ? -along : along;
  const cv::Point2f up = right.y < 0 ? cv::Point2f(right.y, -right.x) : cv::Point2f(-right.y, right.x);
  const float length = std::max(box.size.width, box.size.height);
  const cv::Point2f halfLength = right * (length / 2 + kSlantedEnds * thickness),
                    halfHeight = up * (thickness / 2);
  const cv::Point2f c = box.center;
  return {cv::Point(c - halfLength + halfHeight), cv::Point(c + halfLength + halfHeight),
          cv::Point(c + halfLength - halfHeight), cv::Point(c - halfLength - halfHeight)};
}

/// The page turned by half a turn, its rows reversed on several threads.
cv::Mat turnedPage(const cv::Mat& page) {
  cv::Mat turned(page.size(), page.type());
  cv::parallel_for_(cv::Range(0, page.rows), [&](const cv::Range& rows) {
    // Rows [start, end) of the page, each reversed, become rows [rows - end, rows - start), in turned order.
    cv::flip(page.rowRange(rows.start, rows.end),
             turned.rowRange(page.rows - rows.end, page.rows - rows.start), -1);
  });
  return turned;
}

/// Whether `c` is a letter or a digit of some script: ASCII's, or a code point from U+00C0 on outside the
/// blocks of punctuation and symbols (general punctuation to the miscellaneous symbols and arrows, the CJK
/// punctuation, the full-width ASCII punctuation).
bool isLetterOrDigit(uint32_t c) {
  if (c < 0x80) return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
  if (c < 0xC0 || c == 0xD7 || c == 0xF7 || (c >= 0x2000 && c <= 0x2BFF) || (c >= 0x3000 && c <= 0x303F))
    return false;
  if (c >= 0xFF01 && c <= 0xFF5E) return isLetterOrDigit(c - 0xFF01 + 0x21);
  return c != 0xFFFD;
}

/// `text` with the recogniser's full-width forms of ASCII (its Chinese punctuation: "，", "（") and its
/// ideographic full stop as the Latin characters they stand for in Latin text.
std::string latinForms(const std::string& text) {
  std::string out;
  for (const uint32_t c : codePoints(text)) {
    if (c >= 0xFF01 && c <= 0xFF5E)
      out += static_cast<char>(c - 0xFF01 + 0x21);
    else if (c == 0x3000)
      out += ' ';
    else if (c == 0x3002)
      out += '.';
    else
      appendUtf8(out, c);
  }
  return out;
}

/// The factor a page's lines are enlarged by before they are cut: 1 for print whose median line is at least
/// kSmallLine pixels high, else what brings it there, at most kMostEnlarged.
double enlargement(const std::vector<Line>& lines) {
  std::vector<float> heights;
  for (const Line& line : lines) {
    const cv::RotatedRect box = cv::minAreaRect(line.outline);
    heights.push_back(std::min(box.size.width, box.size.height));
  }
  if (heights.empty()) return 1;
  std::nth_element(heights.begin(), heights.begin() + static_cast<ptrdiff_t>(heights.size() / 2),
                   heights.end());
  const float median = std::max(heights[heights.size() / 2], 1.0f);
  return median >= kSmallLine ? 1.0 : std::min<double>(kSmallLine / median, kMostEnlarged);
}

}  // namespace

Graph::Graph(const std::vector<std::u16string>& directories, const std::filesystem::path& config) {
  std::vector<const char16_t*> pointers;
  pointers.reserve(directories.size());
  for (const auto& directory : directories) pointers.push_back(directory.c_str());
  const std::u16string path = config.u16string();
  createGraphByPath(pointers.data(), static_cast<int32_t>(pointers.size()), path.c_str(), &m_graph);
}

Graph::~Graph() {
  destroyGraph(&m_graph);
}

std::string Graph::error() const {
  size_t length = 0;
  if (m_graph->getErrorMsgLength(&length) != 0 || length == 0) return "no error text";
  std::string text(length, '\0');
  m_graph->getErrorMsg(text.data());
  text.pop_back();
  return text;
}

GraphPool::GraphPool(const std::vector<std::u16string>& directories, const std::filesystem::path& config,
                     size_t capacity)
    : m_directories(directories),
      m_config(config),
      m_capacity(capacity),
      m_shared(std::make_unique<Graph>(directories, config)) {}

bool GraphPool::ready() const {
  return m_shared && *m_shared;
}

void GraphPool::newPage() {
  constexpr size_t kShapesKept = 256;  // the shapes of earlier pages that are remembered, the latest
  for (Shape& shape : m_thisPage)
    if (std::find(m_earlier.begin(), m_earlier.end(), shape) == m_earlier.end())
      m_earlier.push_back(std::move(shape));
  m_thisPage.clear();
  if (m_earlier.size() > kShapesKept)
    m_earlier.erase(m_earlier.begin(), m_earlier.end() - static_cast<ptrdiff_t>(kShapesKept));
}

Graph* GraphPool::forShape(const Shape& shape) {
  auto owner =
      std::find_if(m_slots.begin(), m_slots.end(), [&](const Slot& slot) { return slot.shape == shape; });
  if (owner == m_slots.end()) {
    if (m_capacity == 0 || std::find(m_earlier.begin(), m_earlier.end(), shape) == m_earlier.end()) {
      if (std::find(m_thisPage.begin(), m_thisPage.end(), shape) == m_thisPage.end())
        m_thisPage.push_back(shape);
      return *m_shared ? m_shared.get() : nullptr;
    }
    if (m_slots.size() < m_capacity) {
      m_slots.push_back({std::make_unique<Graph>(m_directories, m_config), shape, 0});
      owner = m_slots.end() - 1;
    } else {
      owner = std::min_element(m_slots.begin(), m_slots.end(),
                               [](const Slot& a, const Slot& b) { return a.used < b.used; });
      owner->graph.reset();  // the old graph's memory goes before the new one's comes
      owner->shape = shape;
      owner->graph = std::make_unique<Graph>(m_directories, m_config);
    }
  }
  if (!*owner->graph) return nullptr;
  owner->used = ++m_clock;
  return owner->graph.get();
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
    const bool pair =
        c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF;
    if (pair)
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00u);
    else if (c >= 0xD800 && c <= 0xDFFF)
      c = 0xFFFD;  // an unpaired surrogate has no UTF-8 form
    appendUtf8(utf8, c);
  }
  return utf8;
}

std::u16string defaultModelFolder() {
  const char* cache = std::getenv("XDG_CACHE_HOME");
  const char* home = std::getenv("HOME");
  const std::filesystem::path base =
      cache && *cache ? std::filesystem::path(cache) : std::filesystem::path(home ? home : ".") / ".cache";
  // Absolute, so that a folder named from the root of the current drive (as a POSIX path reads on Windows)
  // is taken for what it is.
  std::error_code error;
  const std::filesystem::path folder = base / "vindral" / "ocr-models-1.4.2-r4";
  const std::filesystem::path absolute = std::filesystem::absolute(folder, error);
  return (error ? folder : absolute).u16string();
}

cv::Size detectionSize(const cv::Size& page) {
  const float longSide = static_cast<float>(std::max(page.width, page.height));
  if (longSide <= 0) return {0, 0};
  const float scale = longSide < kSmallPageSide   ? kSmallPageSide / longSide
                      : longSide > kLargePageSide ? kLargePageSide / longSide
                                                  : 1.0f;
  if (scale == 1.0f) return page;
  return {static_cast<int>(static_cast<float>(page.width) * scale),
          static_cast<int>(static_cast<float>(page.height) * scale)};
}

namespace {

/// What a line of a region is cut by: its upright bounding box.
struct Placed {
  cv::Rect box;
  size_t line;
};

int medianHeight(const std::vector<Placed>& region) {
  std::vector<int> heights;
  heights.reserve(region.size());
  for (const Placed& p : region) heights.push_back(p.box.height);
  std::nth_element(heights.begin(), heights.begin() + static_cast<ptrdiff_t>(heights.size() / 2),
                   heights.end());
  return std::max(heights[heights.size() / 2], 1);
}

/// The region split where the union of its boxes along one axis leaves a gap of at least `least` pixels:
/// along x (columns) or along y (bands), each part in order. With `widestOnly`, at the widest gap alone.
std::vector<std::vector<Placed>> splitAtGaps(std::vector<Placed> region, bool alongX, int least,
                                             bool widestOnly) {
  auto start = [&](const Placed& p) { return alongX ? p.box.x : p.box.y; };
  auto end = [&](const Placed& p) { return alongX ? p.box.x + p.box.width : p.box.y + p.box.height; };
  std::stable_sort(region.begin(), region.end(),
                   [&](const Placed& a, const Placed& b) { return start(a) < start(b); });
  std::vector<size_t> cuts;  // parts begin at these indices
  int reach = end(region[0]), widest = -1;
  for (size_t i = 1; i < region.size(); ++i) {
    const int gap = start(region[i]) - reach;
    if (gap >= least) {
      if (!widestOnly) {
        cuts.push_back(i);
      } else if (gap > widest) {
        widest = gap;
        cuts.assign(1, i);
      }
    }
    reach = std::max(reach, end(region[i]));
  }
  std::vector<std::vector<Placed>> parts;
  size_t from = 0;
  cuts.push_back(region.size());
  for (const size_t cut : cuts) {
    parts.emplace_back(region.begin() + static_cast<ptrdiff_t>(from),
                       region.begin() + static_cast<ptrdiff_t>(cut));
    from = cut;
  }
  return parts;
}

/// Rows from the top, a line joining the row whose first line's vertical span holds its centre; left to
/// right within a row.
void rowsByCentres(std::vector<Placed> region, std::vector<std::vector<size_t>>& rows) {
  std::stable_sort(region.begin(), region.end(),
                   [](const Placed& a, const Placed& b) { return a.box.y < b.box.y; });
  std::vector<std::vector<Placed>> found;
  for (const Placed& p : region) {
    const int centre = p.box.y + p.box.height / 2;
    if (!found.empty()) {
      const cv::Rect& first = found.back().front().box;
      if (centre >= first.y && centre <= first.y + first.height) {
        found.back().push_back(p);
        continue;
      }
    }
    found.push_back({p});
  }
  for (auto& row : found) {
    std::stable_sort(row.begin(), row.end(),
                     [](const Placed& a, const Placed& b) { return a.box.x < b.box.x; });
    rows.emplace_back();
    for (const Placed& p : row) rows.back().push_back(p.line);
  }
}

/// The rows of a region in reading order: a region of one row is read left to right; else it is parted at
/// its columns (gaps along x of at least a line's height), else at its widest gap along y, each part in
/// turn; a region that no gap parts (a skewed page) is read by rows of its lines' centres.
void readRegion(const std::vector<Placed>& region, std::vector<std::vector<size_t>>& rows) {
  const int height = medianHeight(region);
  int top = region[0].box.y, bottom = region[0].box.y + region[0].box.height;
  for (const Placed& p : region)
    top = std::min(top, p.box.y), bottom = std::max(bottom, p.box.y + p.box.height);
  if (region.size() == 1 || static_cast<float>(bottom - top) <= kOneRow * static_cast<float>(height))
    return rowsByCentres(region, rows);
  std::vector<std::vector<Placed>> parts =
      splitAtGaps(region, true, static_cast<int>(kColumnGap * static_cast<float>(height)), false);
  if (parts.size() == 1) parts = splitAtGaps(region, false, 1, true);
  if (parts.size() == 1) return rowsByCentres(region, rows);
  for (const auto& part : parts) readRegion(part, rows);
}

}  // namespace

std::vector<uint32_t> codePoints(const std::string& text) {
  std::vector<uint32_t> out;
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const size_t length = lead < 0x80       ? 1
                          : lead >> 5 == 6  ? 2
                          : lead >> 4 == 14 ? 3
                          : lead >> 3 == 30 ? 4
                                            : 0;
    uint32_t c = 0xFFFD;
    if (length == 1) {
      c = lead;
    } else if (length > 1 && i + length <= text.size()) {
      c = lead & (0x7Fu >> length);
      for (size_t k = 1; k < length; ++k) c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3Fu);
    }
    i += length ? length : 1;
    out.push_back(c);
  }
  return out;
}

void arrangeReadingOrder(std::vector<Line>& lines) {
  if (lines.empty()) return;
  std::vector<Placed> region;
  for (size_t i = 0; i < lines.size(); ++i) region.push_back({cv::boundingRect(lines[i].outline), i});
  std::vector<std::vector<size_t>> rows;
  readRegion(region, rows);
  std::vector<Line> arranged;
  for (const auto& row : rows) {
    if (row.size() == 1) {
      arranged.push_back(std::move(lines[row[0]]));
      continue;
    }
    // The pieces of one printed line, read apart, are printed as one line: their texts left to right, the
    // outline the least turned rectangle around them all.
    Line joined;
    Outline points;
    for (const size_t i : row) {
      if (!lines[i].text.empty()) joined.text += (joined.text.empty() ? "" : " ") + lines[i].text;
      points.insert(points.end(), lines[i].outline.begin(), lines[i].outline.end());
    }
    cv::Point2f corners[4];
    cv::minAreaRect(points).points(corners);
    for (const cv::Point2f& corner : corners) joined.outline.emplace_back(cv::Point(corner));
    arranged.push_back(std::move(joined));
  }
  lines = std::move(arranged);
}

PageReader::PageReader(const std::vector<std::u16string>& directories, const std::filesystem::path& configs)
    : PageReader(directories, configs, configs / "detect.json", false) {
  m_ownDetection = true;
}

PageReader::PageReader(const std::vector<std::u16string>& directories, const std::filesystem::path& configs,
                       const std::filesystem::path& detect, bool lowerEdgeLeftToRight)
    : m_detect(directories, detect, kDetectionGraphs),

      m_direction(directories, configs / "direction.json"),
      m_text(directories, configs / "text.json", kTextGraphs),
      m_lowerEdgeLeftToRight(lowerEdgeLeftToRight) {
  const unsigned cores = std::thread::hardware_concurrency();
  const size_t cutters = std::clamp<size_t>(cores / 2, 1, kMaxCutters);
  for (size_t i = 0; i < cutters; ++i)
    m_lines.push_back(std::make_unique<Graph>(directories, configs / "line.json"));
}

bool PageReader::ready() const {
  return m_detect.ready() && m_direction && m_text.ready() &&
         std::all_of(m_lines.begin(), m_lines.end(), [](const auto& graph) { return bool(*graph); });
}

bool PageReader::read(const cv::Mat& page, std::vector<Line>& lines, std::string& error) {
  m_turned = false;
  m_runs.clear();
  m_detect.newPage();
  m_text.newPage();
  std::vector<cv::Mat> cuts, fitted;
  if (!findLines(page, lines, cuts, fitted, error)) return false;
  // A page's direction is decided by its lines, not line by line: by all of them, or on a page of more
  // lines than a run of the direction model holds, by that many spread evenly over the detection's order.
  // An upside-down page is turned exactly (its pixel order reversed) and its lines found again: outlines
  // found on the upside-down page and mapped would miss what the detection passes over there (a full stop
  // at a line's start, for one).
  std::vector<cv::Mat> voters;
  const size_t voting = std::min(fitted.size(), kDirectionsPerRun);
  for (size_t k = 0; k < voting; ++k) voters.push_back(fitted[k * fitted.size() / voting]);
  size_t upsideDown = 0;
  if (!countUpsideDown(voters, upsideDown, error)) return false;
  if (voting > 0 && static_cast<float>(upsideDown) > kUpsideDownShare * static_cast<float>(voting)) {
    const cv::Mat turned = turnedPage(page);
    m_turned = true;
    if (!findLines(turned, lines, cuts, fitted, error)) return false;
  }
  // The text is read once, after the direction is decided. A line of symbols alone (a tick box read as "√",
  // a rule) is no text.
  if (!readTexts(lines, cuts, error)) return false;
  for (Line& line : lines) {
    line.text = latinForms(line.text);
    const std::vector<uint32_t> points = codePoints(line.text);
    if (std::none_of(points.begin(), points.end(), isLetterOrDigit)) line.text.clear();
  }
  std::erase_if(lines, [](const Line& line) { return line.text.empty(); });
  arrangeReadingOrder(lines);
  return true;
}

bool PageReader::findLines(const cv::Mat& page, std::vector<Line>& lines, std::vector<cv::Mat>& cuts,
                           std::vector<cv::Mat>& fitted, std::string& error) {
  lines.clear();
  cuts.clear();
  fitted.clear();
  // A strip so long that its short side is scaled to less than a pixel for the detection holds no line that
  // can be read. An empty image goes on as it is, for the library to refuse.
  const cv::Size detected = page.empty() ? page.size() : detectionSize(page.size());
  if (!page.empty() && (detected.width < 1 || detected.height < 1)) return true;
  const double scaleX = page.empty() ? 1 : static_cast<double>(detected.width) / page.cols;
  const double scaleY = page.empty() ? 1 : static_cast<double>(detected.height) / page.rows;
  cv::Mat scaled;
  if (detected == page.size())
    scaled = page;
  else
    cv::resize(page, scaled, detected, 0, 0, detected.width < page.cols ? cv::INTER_AREA : cv::INTER_LINEAR);
  // Each shape the example's detection model sees is run by a graph of its own (another detection sizes the
  // page itself, on one graph). The model sees the page padded to multiples of 32 (detect.json), so pages
  // that pad alike share a graph.
  const auto padded = [](int side) {
    return (side + kDetectionMultiple - 1) / kDetectionMultiple * kDetectionMultiple;
  };
  Graph* const detect = m_detect.forShape(
      m_ownDetection ? GraphPool::Shape{padded(scaled.rows), padded(scaled.cols)} : GraphPool::Shape{});
  if (!detect) {
    error = "the detection graph cannot be made";
    return false;
  }
  const InputDesc image = imageInput(scaled);
  if ((*detect)->setInput("image", &image) != 0 || (*detect)->run() != 0) {
    error = detect->error();
    return false;
  }
  m_runs.push_back({Run::Detection, scaled.rows, scaled.cols});
  for (Outline& outline : readBoxes(*detect, "boxes")) {
    if (outline.size() < 4) continue;
    for (cv::Point& p : outline) {
      p.x = std::clamp(static_cast<int>(std::lround(p.x / scaleX)), 0, page.cols - 1);
      p.y = std::clamp(static_cast<int>(std::lround(p.y / scaleY)), 0, page.rows - 1);
    }
    if (m_lowerEdgeLeftToRight && outline.size() == kCurvedPoints)
      std::reverse(outline.begin() + kEdgePoints, outline.end());
    lines.push_back(Line{std::move(outline), {}});
  }
  cuts.resize(lines.size());
  fitted.resize(lines.size());
  const double enlarge = enlargement(lines);
  // Each line graph cuts lines on a thread of its own, taking the next line not yet taken; the error of the
  // first failing line is the answer. A thread that cannot be started leaves its share to the others.
  const size_t cutters = std::min(m_lines.size(), std::max<size_t>(lines.size(), 1));
  std::vector<std::string> errors(lines.size());
  std::atomic<size_t> next{0};
  std::atomic<bool> failed{false};
  auto cutWith = [&](size_t graph) noexcept {
    for (size_t i = next++; i < lines.size() && !failed; i = next++) {
      try {
        if (cutLine(*m_lines[graph], page, lines[i], enlarge, cuts[i], fitted[i], errors[i])) continue;
      } catch (const std::exception& e) {
        errors[i] = std::string("cutting a line failed: ") + e.what();
      }
      failed = true;
    }
  };
  {
    std::vector<std::jthread> threads;
    threads.reserve(cutters);
    for (size_t t = 1; t < cutters; ++t) {
      try {
        threads.emplace_back(cutWith, t);
      } catch (const std::system_error&) {
        break;
      }
    }
    cutWith(0);
  }  // the threads are joined here
  for (const std::string& why : errors)
    if (!why.empty()) {
      error = why;
      return false;
    }
  return true;
}

bool PageReader::cutLine(Graph& graph, const cv::Mat& page, const Line& line, double enlarge, cv::Mat& cut,
                         cv::Mat& fitted, std::string& error) {
  // Only a sub-image around the line goes to the graph, with the points shifted into it.
  const Outline cutAlong = cutOutline(line.outline);
  cv::Rect around = cv::boundingRect(cutAlong);
  around.x -= kLineMargin;
  around.y -= kLineMargin;
  around.width += 2 * kLineMargin + 1;
  around.height += 2 * kLineMargin + 1;
  around &= cv::Rect(0, 0, page.cols, page.rows);
  std::vector<int32_t> words{static_cast<int32_t>(cutAlong.size())};
  for (const cv::Point& p : cutAlong) {
    words.push_back(2);
    words.push_back(static_cast<int32_t>(std::lround((p.x - around.x) * enlarge)));
    words.push_back(static_cast<int32_t>(std::lround((p.y - around.y) * enlarge)));
  }
  // A copy of its own: a view into the page, described with the page's row step, would promise the library
  // whole rows past the page's last byte. Small print is enlarged here, where a Lanczos filter keeps the gaps
  // between its words, rather than by the cut's own linear scaling to the recogniser's height.
  cv::Mat region;
  if (enlarge > 1)
    cv::resize(page(around), region, cv::Size(), enlarge, enlarge, cv::INTER_LANCZOS4);
  else
    region = page(around).clone();
  // A cut stretched past the outline (a slanted label's) may reach beyond the page's edge: it stops there.
  for (size_t k = 1; k < words.size(); k += 3) {
    words[k + 1] = std::clamp(words[k + 1], 0, region.cols - 1);
    words[k + 2] = std::clamp(words[k + 2], 0, region.rows - 1);
  }
  const InputDesc image = imageInput(region);
  const InputDesc outline{
      InputKind_Int32, 0, 0, words.data(), static_cast<int32_t>(words.size()), 0, 0, 0, 0, 0};
  if (graph->setInput("image", &image) != 0 || graph->setInput("outline", &outline) != 0 ||
      graph->run() != 0) {
    error = graph.error();
    return false;
  }
  // Both images are 48 rows of BGR; the direction model's input is 192 wide.
  auto take = [&](const char* name, cv::Mat& out, int width) {
    int32_t rows = 0, cols = 0, channels = 0, dim0 = 0;
    if (graph->getInputShape(name, &rows, &cols, &channels, &dim0) != 0 || rows != kTextHeight ||
        channels != kChannels || dim0 != 1 || cols < 1 || (width > 0 && cols != width)) {
      error = std::string("the line graph gave no ") + name + " image of the expected size";
      return false;
    }
    out.create(rows, cols, CV_8UC3);
    if (graph->getOutputImage(name, out.data) != 0) {
      error = graph.error();
      return false;
    }
    return true;
  };
  return take("direction", fitted, kDirectionWidth) && take("line", cut, 0);
}

bool PageReader::countUpsideDown(const std::vector<cv::Mat>& fitted, size_t& upsideDown, std::string& error) {
  upsideDown = 0;
  // Every run holds the same number of lines, the last one filled up with grey: the model then always runs
  // on one shape, whose kernels the runtime keeps.
  for (size_t first = 0; first < fitted.size(); first += kDirectionsPerRun) {
    const size_t count = std::min(kDirectionsPerRun, fitted.size() - first);
    cv::Mat stacked(static_cast<int>(kDirectionsPerRun) * kTextHeight, kDirectionWidth, CV_8UC3, kPadding);
    for (size_t k = 0; k < count; ++k)
      fitted[first + k].copyTo(
          stacked.rowRange(static_cast<int>(k) * kTextHeight, static_cast<int>(k + 1) * kTextHeight));
    const InputDesc image = imageInput(stacked);
    if (m_direction->setInput("image", &image) != 0 || m_direction->run() != 0) {
      error = m_direction.error();
      return false;
    }
    m_runs.push_back({Run::Direction, static_cast<int>(kDirectionsPerRun), kDirectionWidth});
    int32_t values = 0;
    std::vector<float> scores(2 * kDirectionsPerRun);
    if (m_direction->getOutputSize("direction", &values) != 0 ||
        values != static_cast<int32_t>(2 * kDirectionsPerRun) ||
        m_direction->getOutputFloats("direction", scores.data()) != 0) {
      error = "the direction graph gave no two scores per line";
      return false;
    }
    for (size_t k = 0; k < count; ++k)
      if (scores[2 * k + 1] > scores[2 * k]) ++upsideDown;
  }
  return true;
}

bool PageReader::readTexts(std::vector<Line>& lines, const std::vector<cv::Mat>& cuts, std::string& error) {
  std::vector<size_t> order(lines.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return cuts[a].cols < cuts[b].cols; });
  for (size_t first = 0; first < order.size();) {
    // The lines read at one width, and their runs.
    auto widthOf = [&](size_t k) { return runWidth(cuts[order[k]].cols + kBackgroundColumns); };
    const int width = widthOf(first);
    size_t last = first;
    while (last < order.size() && widthOf(last) == width) ++last;
    const size_t perRun = linesPerRun(width);
    for (const size_t count : planRuns(last - first, perRun, width)) {
      const size_t rows = count == 1 ? 1 : perRun;
      Graph* const text = m_text.forShape({static_cast<int>(rows), width});
      if (!text) {
        error = "the text graph cannot be made";
        return false;
      }
      m_runs.push_back({Run::Recognition, static_cast<int>(rows), width});
      cv::Mat stacked(static_cast<int>(rows) * kTextHeight, width, CV_8UC3, kPadding);
      // Each line goes on for a few columns in the mean colour of its last one (its background, as a rule)
      // before the grey: a full stop right at the cut's end is lost to an edge from paper to grey.
      for (size_t k = 0; k < count; ++k) {
        const cv::Mat& cut = cuts[order[first + k]];
        const int y = static_cast<int>(k) * kTextHeight, columns = std::min(cut.cols, width);
        cut.colRange(0, columns).copyTo(stacked(cv::Rect(0, y, columns, kTextHeight)));
        const int background = std::min(kBackgroundColumns, width - columns);
        if (background > 0)
          stacked(cv::Rect(columns, y, background, kTextHeight)).setTo(cv::mean(cut.col(columns - 1)));
      }
      const InputDesc image = imageInput(stacked);
      if ((*text)->setInput("image", &image) != 0 || (*text)->run() != 0) {
        error = text->error();
        return false;
      }
      const std::string read = readText(*text, "text");
      size_t at = 0;
      for (size_t k = 0; k < count; ++k) {
        const size_t close = read.find(kLineSeparator, at);
        if (close == std::string::npos) {
          error = "the text graph closed fewer lines than it was given";
          return false;
        }
        lines[order[first + k]].text = read.substr(at, close - at);
        at = close + std::strlen(kLineSeparator);
      }
      first += count;
    }
    first = last;
  }
  return true;
}

}  // namespace vindral::example
