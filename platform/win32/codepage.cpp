#include "platform/codepage.h"

#include "platform/win32/codepage.h"
#include "platform/win32/windows.h"

#include <algorithm>

namespace vindral::platform {

namespace {

bool isHighSurrogate(char16_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}
bool isLowSurrogate(char16_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

/// Text longer than this goes to the system in pieces (its lengths are `int`).
constexpr size_t kPieceUnits = size_t{1} << 20;

void appendPiece(std::string& bytes, const std::wstring& units, size_t from, size_t count,
                 unsigned codePage) {
  const char replacement[] = {kUnmappableCharacter, '\0'};
  // UTF-8 refuses the best-fit flag and a default character alike: it has a form for every character it
  // gets. A code page that refuses them otherwise is asked without them.
  const bool utf8 = codePage == CP_UTF8;
  DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
  const char* fallback = utf8 ? nullptr : replacement;
  const wchar_t* at = units.data() + from;
  const int length = static_cast<int>(count);
  int needed = ::WideCharToMultiByte(codePage, flags, at, length, nullptr, 0, fallback, nullptr);
  if (needed <= 0 && flags != 0) {
    flags = 0;
    fallback = nullptr;
    needed = ::WideCharToMultiByte(codePage, flags, at, length, nullptr, 0, fallback, nullptr);
  }
  if (needed <= 0) {
    bytes.append(count, kUnmappableCharacter);
    return;
  }
  const size_t start = bytes.size();
  bytes.resize(start + static_cast<size_t>(needed));
  const int written =
      ::WideCharToMultiByte(codePage, flags, at, length, bytes.data() + start, needed, fallback, nullptr);
  bytes.resize(start + static_cast<size_t>(written > 0 ? written : 0));
}

}  // namespace

namespace win32 {

std::string toCodePage(std::u16string_view text, unsigned codePage) {
  // Surrogates are settled before the system sees the text, so that each character it cannot hold is one
  // replacement whatever the system would make of its halves: a pair is kept only for UTF-8, an unpaired
  // half never.
  const bool utf8 = codePage == CP_UTF8;
  std::wstring units;
  units.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (isHighSurrogate(unit) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
      if (utf8) {
        units += static_cast<wchar_t>(unit);
        units += static_cast<wchar_t>(text[i + 1]);
      } else {
        units += static_cast<wchar_t>(kUnmappableCharacter);
      }
      ++i;
    } else if (isHighSurrogate(unit) || isLowSurrogate(unit)) {
      units += static_cast<wchar_t>(kUnmappableCharacter);
    } else {
      units += static_cast<wchar_t>(unit);
    }
  }
  std::string bytes;
  for (size_t from = 0; from < units.size();) {
    size_t count = std::min(kPieceUnits, units.size() - from);
    if (from + count < units.size() && isHighSurrogate(static_cast<char16_t>(units[from + count - 1])))
      --count;
    appendPiece(bytes, units, from, count, codePage);
    from += count;
  }
  return bytes;
}

}  // namespace win32

std::string toAnsiCodePage(std::u16string_view text) {
  return win32::toCodePage(text, ::GetACP());
}

}  // namespace vindral::platform
