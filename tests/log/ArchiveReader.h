// A reader of the log's archives of the tests' own, on every system: the central directory names the entry,
// the traditional zip cipher is undone with the password, and zlib's raw inflater does the rest.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace vindral::test {

/// The bytes of `entry` in the archive at `archive`, deciphered with `password` when the entry is
/// enciphered; nothing when the archive or the entry cannot be read, or its CRC-32 is wrong.
std::optional<std::string> readArchiveEntry(const std::filesystem::path& archive, const std::string& entry,
                                            const std::string& password);

}  // namespace vindral::test
