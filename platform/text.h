// UTF-8 and UTF-16 conversion. Pure functions, thread-safe, no operating-system calls.
#pragma once

#include <string>
#include <string_view>

namespace vindral::platform {

/// Decodes UTF-8 into UTF-16 (code points above U+FFFF as surrogate pairs). Any invalid sequence (overlong
/// forms, surrogates, code points above U+10FFFF, truncated sequences) yields the empty string.
std::u16string utf8ToUtf16(std::string_view text);

/// The lower-case form of one UTF-16 unit for the Basic Latin and Latin-1 letters; any other unit as it is.
char16_t lowerCaseUnit(char16_t c);

/// Encodes UTF-16 as UTF-8. An unpaired surrogate yields the empty string.
std::string utf16ToUtf8(std::u16string_view text);

}  // namespace vindral::platform
