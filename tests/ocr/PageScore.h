// How well a reading of a page matches the page's truth: the share of characters right with blanks removed
// and with blanks kept, and the share of words right. Each is 1 − edit distance ÷ the truth's length (in code
// points, or in words), at least 0.
#pragma once

#include <string>
#include <vector>

namespace vindral::test {

struct Score {
  double characters = 0;        ///< blanks removed
  double charactersBlanks = 0;  ///< blanks kept, each run of blanks and every line break one blank
  double words = 0;
};

/// The reading's lines scored against the truth's, in the order given. With `ordered` false (a chart, a
/// dialog: a page without one reading order) each line read is first put at the truth line nearest to it,
/// lines at the same truth line in the order read. Typographic quotes count as the plain ones.
Score scoreReading(const std::vector<std::string>& truth, const std::vector<std::string>& read, bool ordered);

/// The means of `scores`, each counting once.
Score meanScore(const std::vector<Score>& scores);

}  // namespace vindral::test
