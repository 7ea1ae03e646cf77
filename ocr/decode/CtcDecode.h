// Greedy decoding of recognition-model scores, and what the two decoding nodes share.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "graph/VarValue.h"

namespace vindral::ocr {

/// The class that the rule "largest expf(score − max), the first of equal values" picks among `count`
/// scores, found with one scan and no exponential: scores whose difference to the maximum rounds expf to 1
/// tie with it, so the lowest of them wins. 0 for no score. NaNs are passed over (a NaN first score stands,
/// as it does in the rule), and an infinite maximum wins, where the rule computed literally would give NaN
/// for it and pick the first finite score.
int greedyBestClass(const float* scores, int count);

/// The text reversed code point by code point: a surrogate pair keeps its order.
std::u16string reverseText(std::u16string_view text);

/// [start, end] step ranges of equal non-zero indices, one per character that greedy collapsing emits.
std::vector<std::pair<int, int>> groupCharRuns(const std::vector<int>& indices);

/// Reads a vocabulary: one UTF-8 entry per line, a carriage return before the line feed dropped, a last line
/// without a line feed kept, a line that does not convert kept as an empty entry. False when the file cannot
/// be opened or read.
bool readVocabularyLines(std::u16string_view path, std::vector<std::u16string>& lines);

}  // namespace vindral::ocr
