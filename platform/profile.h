// Private profile (INI) files, read as the system's own reader reads them. Thread-safe; every call reads the
// file anew.
//
// Where the system has no such reader, the rules are: a file that starts with the UTF-16LE byte-order mark
// is UTF-16LE, any other is Windows-1252; lines end with CR, LF or both; "[name]" opens a section;
// "key=value" lines belong to the last section opened (those before the first, to the section ""); section
// and key names are compared without regard to letter case, trimmed of blanks; the first of two equal
// sections or keys wins; lines whose first non-blank character is ';' are comments; a value is trimmed of
// blanks and, when it starts and ends with the same quote character (' or "), loses those two.
//
// Windows's reader (GetPrivateProfileStringW) reads a file without that mark in the ANSI code page, knows no
// comment lines (a ';' line is a key that only a question for that very name finds), and drops trailing
// blanks of the fallback; Wine's folds only the letter case of Basic Latin letters in names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vindral::platform {

/// The value of `key` in `section` of the file at `path`, cut to `capacity` - 1 units; `fallback` (cut
/// likewise) when the file, the section or the key is missing. A capacity of 0 gives the empty string.
std::u16string readProfileString(std::u16string_view section, std::u16string_view key,
                                 std::u16string_view fallback, size_t capacity, std::u16string_view path);

/// The value of `key` read as an unsigned decimal number: leading blanks and a sign allowed, digits up to
/// the first other character, taken modulo 2^32 (a negative number wraps). `fallback` when the key is
/// missing or empty.
uint32_t readProfileInt(std::u16string_view section, std::u16string_view key, uint32_t fallback,
                        std::u16string_view path);

}  // namespace vindral::platform
