#include "ocr/decode/CtcDecode.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "graph/Files.h"
#include "platform/file.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace vindral::ocr {

namespace {

/// The most negative float whose expf is still 1.0f: found once by bisection over the bit patterns.
float smallestDifferenceRoundingToOne() {
  uint32_t inside = std::bit_cast<uint32_t>(-0.0f);    // expf gives 1
  uint32_t outside = std::bit_cast<uint32_t>(-1e-3f);  // expf gives less
  while (outside - inside > 1) {
    const uint32_t middle = inside + (outside - inside) / 2;
    if (std::exp(std::bit_cast<float>(middle)) == 1.0f)
      inside = middle;
    else
      outside = middle;
  }
  return std::bit_cast<float>(inside);
}

bool isHighSurrogate(char16_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}
bool isLowSurrogate(char16_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

/// The plain form: the first largest score by one scan, then the earlier scores that tie with it.
int greedyBestClassByScan(const float* scores, int count, float tie) {
  // Comparing against the element (not a running maximum in a register) keeps the loop free of a chain of
  // dependent selects; the first of equal maxima stays.
  int best = 0;
  for (int c = 1; c < count; ++c)
    if (scores[c] > scores[best]) best = c;
  const float max = scores[best];
  // Only when a float lies between max + tie and max can an earlier score tie with the maximum.
  if (std::nextafter(max, -std::numeric_limits<float>::infinity()) - max >= tie)
    for (int c = 0; c < best; ++c)
      if (scores[c] - max >= tie) return c;
  return best;
}

}  // namespace

#if defined(__SSE2__) || defined(_M_X64)

namespace {

/// The largest of the scores, NaNs passed over; `scores[0]` is no NaN and `count` at least 8.
float largestScore(const float* scores, int count) {
  // The maximum instruction answers its second operand when either is a NaN, so a NaN score never enters
  // the running maxima, which start as the first score.
  __m128 high0 = _mm_set1_ps(scores[0]), high1 = high0;
  int c = 0;
  for (; c + 8 <= count; c += 8) {
    high0 = _mm_max_ps(_mm_loadu_ps(scores + c), high0);
    high1 = _mm_max_ps(_mm_loadu_ps(scores + c + 4), high1);
  }
  for (; c < count; ++c) high0 = _mm_max_ps(_mm_set1_ps(scores[c]), high0);
  alignas(16) float lanes[4];
  _mm_store_ps(lanes, _mm_max_ps(high0, high1));
  return std::max(std::max(lanes[0], lanes[1]), std::max(lanes[2], lanes[3]));
}

/// The first c below `end` for which `hit` holds on four scores at a time, or `scalar` on one; `end` when
/// there is none.
template <class Lanes, class One>
int firstWhere(const float* scores, int end, Lanes hit, One scalar) {
  int c = 0;
  for (; c + 4 <= end; c += 4) {
    const int hits = _mm_movemask_ps(hit(_mm_loadu_ps(scores + c)));
    if (hits != 0) return c + std::countr_zero(static_cast<unsigned>(hits));
  }
  for (; c < end; ++c)
    if (scalar(scores[c])) return c;
  return end;
}

}  // namespace

int greedyBestClass(const float* scores, int count) {
  if (count <= 0) return 0;
  // A NaN first score is the maximum that the plain scan keeps, and nothing compares greater than it.
  if (std::isnan(scores[0])) return 0;
  static const float tie = smallestDifferenceRoundingToOne();
  if (count < 8) return greedyBestClassByScan(scores, count, tie);
  const float max = largestScore(scores, count);
  const __m128 high = _mm_set1_ps(max), least = _mm_set1_ps(tie);
  // The first score equal to the maximum (−0 and +0 alike) is the one a plain scan keeps.
  const int best = firstWhere(
      scores, count, [&](__m128 s) { return _mm_cmpeq_ps(s, high); }, [&](float s) { return s == max; });
  // Only when a float lies between max + tie and max can an earlier score tie with the maximum; the
  // difference is computed as the plain form computes it.
  if (std::nextafter(max, -std::numeric_limits<float>::infinity()) - max >= tie)
    return firstWhere(
        scores, best, [&](__m128 s) { return _mm_cmpge_ps(_mm_sub_ps(s, high), least); },
        [&](float s) { return s - max >= tie; });
  return best;
}

#else

int greedyBestClass(const float* scores, int count) {
  if (count <= 0) return 0;
  static const float tie = smallestDifferenceRoundingToOne();
  return greedyBestClassByScan(scores, count, tie);
}

#endif

std::u16string reverseText(std::u16string_view text) {
  std::u16string reversed;
  reversed.reserve(text.size());
  for (size_t i = text.size(); i > 0; --i) {
    if (i >= 2 && isLowSurrogate(text[i - 1]) && isHighSurrogate(text[i - 2])) {
      reversed += text[i - 2];
      reversed += text[i - 1];
      --i;
    } else {
      reversed += text[i - 1];
    }
  }
  return reversed;
}

std::vector<std::pair<int, int>> groupCharRuns(const std::vector<int>& indices) {
  std::vector<std::pair<int, int>> runs;
  int previous = 0, start = 0;
  for (int i = 0; i < static_cast<int>(indices.size()); ++i) {
    const int index = indices[static_cast<size_t>(i)];
    if (index == previous) continue;
    if (previous != 0) runs.emplace_back(start, i - 1);
    if (index != 0) start = i;
    previous = index;
  }
  if (previous != 0) runs.emplace_back(start, static_cast<int>(indices.size()) - 1);
  return runs;
}

bool readVocabularyLines(std::u16string_view path, std::vector<std::u16string>& lines) {
  platform::File file = platform::File::openRead(path);
  if (!file) return false;
  const int64_t size = file.size();
  if (size < 0 || static_cast<uint64_t>(size) > SIZE_MAX) return false;
  std::string bytes(static_cast<size_t>(size), '\0');
  if (size > 0 && (!file.seek(0) || !file.read(bytes.data(), bytes.size()))) return false;
  size_t begin = 0;
  while (begin < bytes.size()) {
    size_t end = bytes.find('\n', begin);
    const size_t next = end == std::string::npos ? bytes.size() : end + 1;
    if (end == std::string::npos) end = bytes.size();
    if (end > begin && bytes[end - 1] == '\r') --end;
    lines.push_back(utf8ToWide(bytes.data() + begin, static_cast<int>(end - begin)));
    begin = next;
  }
  return true;
}

}  // namespace vindral::ocr
