/*
 * Scores a reading against the true text by edit distance, as shares from 0 to 1. Both sides are
 * decoded to code points, joined into one text with single blanks, and compared three ways:
 * characters without blanks, characters with them, and whole words. When order does not count, the
 * lines read are first sorted by the truth line they resemble most.
 */
#include "ocr/PageScore.h"

#include "PageReader.h"

#include <algorithm>
#include <cstdint>
#include <numeric>

namespace vindral::test {

namespace {

/// The code points of UTF-8 `text`, typographic quotes as the plain ones.
std::u32string codePoints(const std::string& text) {
  std::u32string out;
  for (uint32_t c : example::codePoints(text)) {
    if (c == 0x2018 || c == 0x2019 || c == 0x201A || c == 0x2032) c = '\'';
    if (c == 0x201C || c == 0x201D || c == 0x201E || c == 0x2033) c = '"';
    out += static_cast<char32_t>(c);
  }
  return out;
}

bool isBlank(char32_t c) {
  return c == U' ' || c == U'\t' || c == U'\n' || c == U'\r' || c == U'\u00A0' || c == U'\u3000';
}

template <typename Sequence>
size_t editDistance(const Sequence& a, const Sequence& b) {
  // Two rows of the distance table are enough: previous[j] is the distance from the first i - 1
  // items of a to the first j of b. The swap leaves the finished row in previous, which also holds
  // the answer when a is empty.
  std::vector<size_t> previous(b.size() + 1), current(b.size() + 1);
  std::iota(previous.begin(), previous.end(), size_t{0});
  for (size_t i = 1; i <= a.size(); ++i) {
    current[0] = i;
    for (size_t j = 1; j <= b.size(); ++j)
      current[j] =
          std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
    std::swap(previous, current);
  }
  return previous[b.size()];
}

template <typename Sequence>
double share(const Sequence& truth, const Sequence& read) {
  if (truth.empty()) return read.empty() ? 1.0 : 0.0;
  // Divided by the truth's length alone: one wrong character in four gives 0.75, while a reading
  // with many extra items can pass 1 and is held at a share of 0.
  const double wrong = static_cast<double>(editDistance(truth, read)) / static_cast<double>(truth.size());
  return std::max(0.0, 1.0 - wrong);
}

std::u32string withoutBlanks(const std::u32string& text) {
  std::u32string out;
  for (const char32_t c : text)
    if (!isBlank(c)) out += c;
  return out;
}

/// The lines joined by one blank, each run of blanks one blank, none at either end.
std::u32string joined(const std::vector<std::u32string>& lines) {
  std::u32string out;
  for (const std::u32string& line : lines)
    for (size_t i = 0; i <= line.size(); ++i) {
      // The step one past the end counts as a blank, which separates this line from the next.
      const bool blank = i == line.size() || isBlank(line[i]);
      if (blank && !out.empty() && out.back() != U' ') out += U' ';
      if (!blank) out += line[i];
    }
  if (!out.empty() && out.back() == U' ') out.pop_back();
  return out;
}

std::vector<std::u32string> words(const std::u32string& text) {
  // Relies on the single blanks that joined leaves; two in a row would yield an empty word. Empty
  // text leaves one empty entry, dropped at the end.
  std::vector<std::u32string> out(1);
  for (const char32_t c : text) {
    if (c != U' ')
      out.back() += c;
    else
      out.emplace_back();
  }
  if (out.back().empty()) out.pop_back();
  return out;
}

}  // namespace

Score scoreReading(const std::vector<std::string>& truth, const std::vector<std::string>& read,
                   bool ordered) {
  std::vector<std::u32string> expected, got;
  for (const std::string& line : truth) expected.push_back(codePoints(line));
  for (const std::string& line : read) got.push_back(codePoints(line));
  if (!ordered && !expected.empty()) {
    // Each line read goes to the truth line of the least edit distance for its length, blanks aside.
    std::vector<size_t> nearest(got.size(), 0);
    for (size_t r = 0; r < got.size(); ++r) {
      const std::u32string a = withoutBlanks(got[r]);
      // No distance exceeds 1, so starting at 2 means the first truth line is always accepted,
      // even with nothing in common. On a tie the earlier truth line stays.
      double best = 2;
      for (size_t t = 0; t < expected.size(); ++t) {
        const std::u32string b = withoutBlanks(expected[t]);
        const double distance = static_cast<double>(editDistance(a, b)) /
                                static_cast<double>(std::max<size_t>({a.size(), b.size(), 1}));
        if (distance < best) best = distance, nearest[r] = t;
      }
    }
    std::vector<size_t> order(got.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return nearest[a] < nearest[b]; });
    std::vector<std::u32string> placed;
    for (const size_t r : order) placed.push_back(got[r]);
    got = std::move(placed);
  }
  const std::u32string truthText = joined(expected), readText = joined(got);
  return {share(withoutBlanks(truthText), withoutBlanks(readText)), share(truthText, readText),
          share(words(truthText), words(readText))};
}

Score meanScore(const std::vector<Score>& scores) {
  Score mean;
  if (scores.empty()) return mean;
  for (const Score& s : scores) {
    mean.characters += s.characters;
    mean.charactersBlanks += s.charactersBlanks;
    mean.words += s.words;
  }
  // Each score weighs the same, however long its text was.
  const auto n = static_cast<double>(scores.size());
  return {mean.characters / n, mean.charactersBlanks / n, mean.words / n};
}

}  // namespace vindral::test
