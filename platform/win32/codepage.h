// The conversion behind toAnsiCodePage for any code page, so that the code pages a machine does not use
// (UTF-8 as the ANSI page, a double-byte page) can be tried on any machine.
#pragma once

#include <string>
#include <string_view>

namespace vindral::platform::win32 {

/// `text` in the code page `codePage`, every character it lacks as one kUnmappableCharacter (no best-fit
/// likeness). Characters beyond the basic plane have a form only in UTF-8 (65001). Thread-safe.
std::string toCodePage(std::u16string_view text, unsigned codePage);

}  // namespace vindral::platform::win32
