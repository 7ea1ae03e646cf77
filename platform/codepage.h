// The system's "ANSI" code page: the single narrow encoding that older file formats store names in.
#pragma once

#include <string>
#include <string_view>

namespace vindral::platform {

/// The replacement for a character that the code page lacks.
inline constexpr char kUnmappableCharacter = '_';

/// `text` in the system's ANSI code page: on Windows the one its language settings choose, on Linux, which
/// has none, Windows-1252. Every character the code page lacks, an unpaired surrogate included, becomes one
/// kUnmappableCharacter, never a look-alike. Where the ANSI code page is UTF-8 (65001, a Windows setting) it
/// lacks only unpaired surrogates. Thread-safe.
std::string toAnsiCodePage(std::u16string_view text);

}  // namespace vindral::platform
