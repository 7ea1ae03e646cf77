// The system's "ANSI" code page: the single narrow encoding that older file formats store names in.
#pragma once

#include <string>
#include <string_view>

namespace vindral::platform {

/// The replacement for a character that the code page lacks.
inline constexpr char kUnmappableCharacter = '_';

/// `text` in the system's ANSI code page (Windows-1252 where the system has none of its own). Every character
/// the code page lacks, an unpaired surrogate included, becomes one kUnmappableCharacter. Thread-safe.
std::string toAnsiCodePage(std::u16string_view text);

}  // namespace vindral::platform
