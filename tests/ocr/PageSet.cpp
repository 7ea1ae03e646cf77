/*
 * Builds the pages that OCR is scored on, each an image with the text lines a reader should find
 * in it. The drawn pages come from OpenCV's line font: each function measures its text with Print,
 * sizes the image from that, then draws each string and adds it to the page's truth in the same
 * step, so the two stay together. Photographed or scanned pages are instead loaded from a folder's
 * list, with their truth in a text file beside the image. Drawn pages have no file until
 * writePages has run, so it must come before anything that opens a page by its path.
 */
#include "ocr/PageSet.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace vindral::test {

namespace {

constexpr int kFont = cv::FONT_HERSHEY_SIMPLEX;
const cv::Scalar kInk(30, 30, 30), kPaper(255, 255, 255);
constexpr int kJpegQuality = 70;

/// Print of capitals `height` pixels high, as the page renderer sets it.
struct Print {
  // The scale is worked out for a stroke of 2, whatever thickness follows. The thickness is a
  // whole-number division raised to at least 1: capitals of 12 give 0 and so 1, capitals of 48
  // give 3.
  explicit Print(int capitals)
      : height(capitals),
        scale(cv::getFontScaleFromHeight(kFont, capitals, 2)),
        thickness(std::max(1, capitals / 14)) {}
  // Measures with the same font, scale and thickness that put draws with; line breaking, centring
  // and right alignment all rest on the two agreeing. The baseline is an output that getTextSize
  // asks for and nothing here uses.
  int width(const std::string& text) const {
    int baseline = 0;
    return cv::getTextSize(text, kFont, scale, thickness, &baseline).width;
  }
  /// `text` with its capitals' top at `top`.
  void put(cv::Mat& page, const std::string& text, int x, int top, const cv::Scalar& ink = kInk) const {
    // putText takes the left end of the baseline, not the top corner, hence the added height.
    // Descenders reach below top + height, so rows need more room than the capitals' height.
    cv::putText(page, text, cv::Point(x, top + height), kFont, scale, ink, thickness, cv::LINE_AA);
  }
  int height;
  double scale;
  int thickness;
};

// Paints nothing: the caller hands over an image already filled or loaded. The file and the
// encoded bytes stay empty, and writePages takes empty bytes to mean PNG.
SetPage blankPage(const std::string& name, cv::Mat image, bool ordered = true) {
  SetPage page;
  page.name = name;
  page.image = std::move(image);
  page.ordered = ordered;
  return page;
}

// Splits at white space; a run of blanks counts as one, and blanks at either end give no empty
// word.
std::vector<std::string> splitWords(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

/// Paragraphs of English that no model has seen in this order.
const std::vector<std::string>& paragraphs() {
  static const std::vector<std::string> text = {
      // Each paragraph is two literals joined, in parentheses so that no comma looks forgotten.
      ("The harbour board met on Monday to decide how the old grain store should be used. Three plans were "
       "put forward: a market hall, a museum of the fishing fleet, and offices for the ferry company."),
      ("Most members liked the market hall best, since it would bring people to the quay on weekdays as well "
       "as at the weekend. The museum was thought too costly to heat in winter."),
      ("Work on the roof will start in April, when the weather is drier. The builders expect to need eleven "
       "weeks, and the road along the east wall will be closed for two of them."),
      ("Anyone who wishes to rent a stall should write to the board before the end of May, giving the "
       "kind of goods to be sold and the number of days a week the stall would open."),
      ("A public meeting about parking near the quay is planned for the first Thursday in June, at seven in "
       "the evening, in the reading room of the library on Castle Street."),
      ("Visitors to the island rose by a sixth last year. The board hopes that the new hall, together with "
       "the longer ferry timetable, will keep that figure growing."),
  };
  return text;
}

/// A paragraph broken into lines of at most `width` pixels.
std::vector<std::vector<std::string>> breakLines(const std::string& paragraph, const Print& print,
                                                 int width) {
  // Starts with one empty line so that back() is valid from the first word on.
  std::vector<std::vector<std::string>> lines(1);
  int used = 0;
  // The blank as it stands between two letters. columnPage measures it the same way, so a line
  // that fits here fits when drawn unjustified there.
  const int space = print.width("a a") - 2 * print.width("a");
  for (const std::string& word : splitWords(paragraph)) {
    const int w = print.width(word);
    // A line may fill the width exactly: with a width of 100, 60 used and a blank of 8, a word of
    // 32 stays and one of 33 starts a new line. Words are not split, so one wider than the column
    // gets a line to itself and overruns; the test for an empty line keeps a blank line from being
    // put before it.
    if (!lines.back().empty() && used + space + w > width) {
      lines.emplace_back();
      used = 0;
    }
    // Must come before the word is added: a line still empty means a first word, which has no
    // blank before it.
    used += (lines.back().empty() ? 0 : space) + w;
    lines.back().push_back(word);
  }
  return lines;
}

// Puts one blank between words however far apart they are drawn, so the truth is the same for
// justified and ragged lines.
std::string joinWords(const std::vector<std::string>& words) {
  std::string line;
  for (const std::string& word : words) line += (line.empty() ? "" : " ") + word;
  return line;
}

/// Paragraphs set in `columns` columns of `columnWidth` pixels, filled one after another to the same height;
/// justified lines spread their words to the column's width, but for a paragraph's last.
SetPage columnPage(const std::string& name, int columns, int textHeight, int columnWidth, bool justified) {
  const Print print(textHeight);
  const int pitch = textHeight * 2, gap = std::max(24, textHeight * 2), margin = 40;
  const int space = print.width("a a") - 2 * print.width("a");
  // One row of a column. No words means the blank row between paragraphs; `last` marks a row that
  // justification leaves ragged.
  struct Set {
    std::vector<std::string> words;
    bool last;
  };
  std::vector<Set> lines;
  for (const std::string& paragraph : paragraphs()) {
    if (!lines.empty()) lines.push_back({{}, true});  // a blank line between paragraphs
    const auto broken = breakLines(paragraph, print, columnWidth);
    for (size_t i = 0; i < broken.size(); ++i) lines.push_back({broken[i], i + 1 == broken.size()});
  }
  // Rounded up, so that the last column is the one that may run short: 31 rows in 2 columns give
  // 16 and 15. Blank rows count too. The image's height follows from this, so all rows are
  // gathered before the page is made.
  const size_t perColumn = (lines.size() + static_cast<size_t>(columns) - 1) / static_cast<size_t>(columns);
  SetPage page =
      blankPage(name, cv::Mat(margin * 2 + static_cast<int>(perColumn) * pitch,
                              margin * 2 + columns * columnWidth + (columns - 1) * gap, CV_8UC3, kPaper));
  for (size_t i = 0; i < lines.size(); ++i) {
    const Set& line = lines[i];
    // A blank row still uses up its index, which leaves the gap on the page, but it adds nothing
    // to the truth.
    if (line.words.empty()) continue;
    // The quotient is the column and the remainder the row. With 16 rows to a column, 20-pixel
    // print and columns of 430, row 20 falls in column 1 at x = 40 + 470 = 510 and at top = 40 + 4
    // * 40 = 200.
    const int x0 = margin + static_cast<int>(i / perColumn) * (columnWidth + gap);
    const int top = margin + static_cast<int>(i % perColumn) * pitch;
    int inked = 0;
    for (const std::string& word : line.words) inked += print.width(word);
    const int gaps = static_cast<int>(line.words.size()) - 1;
    // Shares what the words leave free among the gaps: 368 inked pixels in a column of 430 leave
    // 62, or 15.5 for each of 4 gaps. A line of one word has no gap to divide by and keeps the
    // plain blank.
    const double stretch =
        justified && !line.last && gaps > 0 ? static_cast<double>(columnWidth - inked) / gaps : space;
    double x = x0;
    for (const std::string& word : line.words) {
      // Only the drawn position is rounded; x keeps its fraction, so rounding errors do not add up
      // and a justified line ends at the column's edge.
      print.put(page.image, word, static_cast<int>(std::lround(x)), top);
      x += print.width(word) + stretch;
    }
    // Rows are visited column by column, so the truth is in reading order, as a page marked
    // ordered needs.
    page.truth.push_back(joinWords(line.words));
  }
  return page;
}

/// One line per size from 12 to 48 pixels.
SetPage sizesPage() {
  const std::vector<std::pair<int, std::string>> lines = {
      {12, "Twelve pixels: the small print under a table of ferry times."},
      {16, "Sixteen pixels: a caption below a photograph of the quay."},
      {20, "Twenty pixels: the body of a short letter."},
      {24, "Twenty-four pixels: a subheading."},
      {32, "Thirty-two pixels: a heading"},
      {40, "Forty pixels: a title"},
      {48, "Forty-eight pixels"},
  };
  int height = 40, width = 0;
  // The step of size * 2 + 8 must match the one in the drawing loop below. The seven sizes add up
  // to 192, so height reaches 40 + 384 + 56 = 480 before the bottom margin.
  for (const auto& [size, text] : lines)
    height += size * 2 + 8, width = std::max(width, Print(size).width(text));
  SetPage page = blankPage("sizes-12-to-48", cv::Mat(height + 40, width + 80, CV_8UC3, kPaper));
  int top = 40;
  for (const auto& [size, text] : lines) {
    Print(size).put(page.image, text, 40, top);
    page.truth.push_back(text);
    top += size * 2 + 8;
  }
  return page;
}

/// A column of 12-pixel print, stored as JPEG at quality 70.
SetPage smallPrintPage() {
  SetPage page = columnPage("small-print-jpeg", 1, 12, 520, false);
  cv::imencode(".jpg", page.image, page.encoded, {cv::IMWRITE_JPEG_QUALITY, kJpegQuality});
  // The image is replaced by its decoded form so that it carries the compression's marks, as the
  // written file will. The truth needs no change.
  page.image = cv::imdecode(page.encoded, cv::IMREAD_COLOR);
  return page;
}

/// `text` turned counter-clockwise by `degrees` about its start and darkened onto the page there.
void putTurned(cv::Mat& page, const std::string& text, const Print& print, cv::Point end, double degrees) {
  // The end of the text's baseline is the fixed point of the turn and lands on `end`; at 45
  // degrees the text climbs towards it from the lower left.
  const int w = print.width(text), h = print.height * 2;
  // No part of the text lies farther than w + h from the centre, so a square of twice that holds
  // it at any angle.
  const int side = w + h;
  cv::Mat strip(side * 2, side * 2, CV_8UC3, kPaper);
  print.put(strip, text, side - w, side - print.height);  // the text ends at the strip's centre
  const cv::Mat turn =
      cv::getRotationMatrix2D(cv::Point2f(static_cast<float>(side), static_cast<float>(side)), degrees, 1.0);
  cv::Mat turned;
  // The corners that the turn uncovers are filled with paper; black there would win the minimum
  // below and blot the page.
  cv::warpAffine(strip, turned, turn, strip.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, kPaper);
  const cv::Rect target(end.x - side, end.y - side, side * 2, side * 2);
  // A strip may reach past the page, where taking a region would throw. The same cut is applied to
  // the strip: a target starting at x = -20 is read from its column 20.
  const cv::Rect inside = target & cv::Rect(0, 0, page.cols, page.rows);
  cv::Mat region = page(inside);
  // The darker value wins per channel, so white paper leaves the page as it was. Neighbouring
  // strips overlap, and a plain copy would wipe out earlier labels. The region shares the page's
  // pixels, so this writes to the page itself.
  cv::min(region, turned(cv::Rect(inside.x - target.x, inside.y - target.y, inside.width, inside.height)),
          region);
}

/// A bar chart: a title, figures on the value axis, and a label at 45 degrees under each bar.
SetPage chartPage() {
  const std::vector<std::pair<std::string, int>> bars = {{"North harbour", 42},  {"East quay", 65},
                                                         {"Ferry terminal", 88}, {"Fish market", 30},
                                                         {"Castle Street", 54},  {"Old grain store", 71}};
  const Print label(18), title(26), figure(16);
  const int left = 110, bottom = 420, barWidth = 60, step = 100, top = 90;
  SetPage page =
      blankPage("chart-slanted-labels",
                cv::Mat(640, left + step * static_cast<int>(bars.size()) + 140, CV_8UC3, kPaper), false);
  const std::string heading = "Visitors by place, in thousands";
  title.put(page.image, heading, left, 30);
  page.truth.push_back(heading);
  cv::line(page.image, {left, top - 20}, {left, bottom}, kInk, 2);
  cv::line(page.image, {left, bottom}, {page.image.cols - 30, bottom}, kInk, 2);
  for (int value = 0; value <= 100; value += 25) {
    // Multiplies before dividing, as whole numbers would otherwise give 0 below 100: 25 gives 330
    // * 25 / 100 = 82 and y = 338, while 100 gives the top, 90.
    const int y = bottom - (bottom - top) * value / 100;
    const std::string text = std::to_string(value);
    // Right-aligned to end 14 pixels left of the axis, clear of the 8-pixel tick, and centred on
    // it in height.
    figure.put(page.image, text, left - 14 - figure.width(text), y - figure.height / 2);
    cv::line(page.image, {left - 8, y}, {left, y}, kInk, 2);
    page.truth.push_back(text);
  }
  for (size_t i = 0; i < bars.size(); ++i) {
    const int x = left + 30 + static_cast<int>(i) * step;
    // The same scale as the axis figures: 65 makes a bar 214 pixels high. Bar values are not
    // printed, so they are not in the truth.
    const int height = (bottom - top) * bars[i].second / 100;
    cv::rectangle(page.image, cv::Rect(x, bottom - height, barWidth, height), cv::Scalar(180, 120, 60),
                  cv::FILLED);
    putTurned(page.image, bars[i].first, label, {x + barWidth / 2 + 6, bottom + 14}, 45);
    page.truth.push_back(bars[i].first);
  }
  return page;
}

/// A settings dialog as a screenshot shows one: a title bar, fields, a tick box, radio buttons, buttons.
SetPage dialogPage() {
  const Print text(14), heading(15);
  const cv::Scalar face(236, 236, 236), bar(120, 70, 40), white(255, 255, 255), frame(150, 150, 150);
  SetPage page = blankPage("dialog", cv::Mat(330, 460, CV_8UC3, face), false);
  cv::rectangle(page.image, cv::Rect(0, 0, page.image.cols, 34), bar, cv::FILLED);
  heading.put(page.image, "Export settings", 14, 9, white);
  page.truth.emplace_back("Export settings");
  // Name and value share a row but are two entries in the truth. The box starts 7 pixels above the
  // text and is 28 high, which centres the 14-pixel capitals.
  auto field = [&](const std::string& name, const std::string& value, int y) {
    text.put(page.image, name, 20, y);
    cv::rectangle(page.image, cv::Rect(130, y - 7, 300, 28), white, cv::FILLED);
    cv::rectangle(page.image, cv::Rect(130, y - 7, 300, 28), frame, 1);
    text.put(page.image, value, 138, y);
    page.truth.push_back(name);
    page.truth.push_back(value);
  };
  field("File name:", "harbour-report-2024.pdf", 56);
  field("Folder:", "Documents/Board", 96);
  const cv::Rect box(20, 138, 16, 16);
  cv::rectangle(page.image, box, white, cv::FILLED);
  cv::rectangle(page.image, box, frame, 1);
  // The two strokes of the tick meet at the same point. They are not text and add no truth.
  cv::line(page.image, {box.x + 3, box.y + 8}, {box.x + 7, box.y + 12}, kInk, 2, cv::LINE_AA);
  cv::line(page.image, {box.x + 7, box.y + 12}, {box.x + 13, box.y + 3}, kInk, 2, cv::LINE_AA);
  text.put(page.image, "Open the file when it is saved", 46, 139);
  page.truth.emplace_back("Open the file when it is saved");
  text.put(page.image, "Page size:", 20, 180);
  page.truth.emplace_back("Page size:");
  const char* sizes[] = {"A4", "Letter", "A5"};
  for (int i = 0; i < 3; ++i) {
    // The centre lies 7 pixels below the text's top, half the capitals' height, so circle and
    // label line up.
    const cv::Point centre(140 + i * 100, 187);
    cv::circle(page.image, centre, 8, white, cv::FILLED, cv::LINE_AA);
    cv::circle(page.image, centre, 8, frame, 1, cv::LINE_AA);
    if (i == 0) cv::circle(page.image, centre, 4, kInk, cv::FILLED, cv::LINE_AA);
    text.put(page.image, sizes[i], centre.x + 16, 180);
    page.truth.emplace_back(sizes[i]);
  }
  text.put(page.image, "Pages: 1 to 12 of 12", 20, 222);
  page.truth.emplace_back("Pages: 1 to 12 of 12");
  const char* buttons[] = {"Help", "Cancel", "Save"};
  for (int i = 0; i < 3; ++i) {
    const cv::Rect button(150 + i * 100, 276, 88, 32);
    cv::rectangle(page.image, button, cv::Scalar(250, 250, 250), cv::FILLED);
    cv::rectangle(page.image, button, frame, 1);
    // Centres the label: one 40 pixels wide starts 24 into the 88-pixel button, and (32 - 14) / 2
    // = 9 sets its top.
    text.put(page.image, buttons[i], button.x + (button.width - text.width(buttons[i])) / 2, button.y + 9);
    page.truth.emplace_back(buttons[i]);
  }
  return page;
}

}  // namespace

std::vector<SetPage> realPages(const std::string& folder) {
  std::vector<SetPage> pages;
  // A list that cannot be opened yields no rows, and so an empty result rather than an error.
  std::ifstream list(std::filesystem::path(folder) / "pages.tsv");
  for (std::string row; std::getline(list, row);) {
    std::istringstream fields(row);
    std::string file, order;
    // Skips rows with fewer than two fields and rows starting with #. Fields end at white space,
    // so a file name cannot contain a blank.
    if (!(fields >> file >> order) || file[0] == '#') continue;
    const std::filesystem::path path = std::filesystem::path(folder) / file;
    // Any second field other than "ordered" makes the page unordered. imread returns an empty
    // image on failure, which the check at the end of the loop catches.
    SetPage page =
        blankPage(path.stem().string(), cv::imread(path.string(), cv::IMREAD_COLOR), order == "ordered");
    page.file = path.string();
    // The truth has the image's name with .txt for its extension. replace_extension changes the
    // path it is called on, so it works on a copy.
    std::ifstream truth(std::filesystem::path(path).replace_extension(".txt"));
    for (std::string line; std::getline(truth, line);)
      if (!line.empty()) page.truth.push_back(line);
    // A page without truth is dropped as well, since there would be nothing to score against.
    if (!page.image.empty() && !page.truth.empty()) pages.push_back(std::move(page));
  }
  return pages;
}

// The names must differ, because writePages turns each into a file name.
std::vector<SetPage> renderedPages() {
  return {columnPage("two-columns-justified", 2, 20, 430, true),
          columnPage("three-columns", 3, 16, 300, false),
          smallPrintPage(),
          sizesPage(),
          chartPage(),
          dialogPage()};
}

// Stops at the first failure: pages before it are written and have their file set, the rest are
// untouched. The folder is not created here.
bool writePages(std::vector<SetPage>& pages, const std::string& folder) {
  for (SetPage& page : pages) {
    const std::filesystem::path path =
        std::filesystem::path(folder) / (page.name + (page.encoded.empty() ? ".png" : ".jpg"));
    if (page.encoded.empty()) {
      if (!cv::imwrite(path.string(), page.image)) return false;
    } else {
      // Writes the stored bytes as they are; encoding the image again would lose detail twice and
      // the file would no longer decode to it.
      std::ofstream out(path, std::ios::binary);
      out.write(reinterpret_cast<const char*>(page.encoded.data()),
                static_cast<std::streamsize>(page.encoded.size()));
      // A file that could not be opened shows up here too, as the stream stays failed.
      if (!out) return false;
    }
    page.file = path.string();
  }
  return true;
}

}  // namespace vindral::test
