// Text, file and allocation helpers of the runtime and the nodes.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vindral {

/// UTF-8 to UTF-16; a null pointer or any invalid sequence gives the empty string.
std::u16string utf8ToWide(const char* bytes, int length);
/// UTF-16 to UTF-8; `length` units, or -1 for a zero-terminated text. An unpaired surrogate gives the empty
/// string.
std::string wideToUtf8(const char16_t* text, int length);
std::string wideToUtf8(const char16_t* text);

/// A whole file's bytes. Owns its block; no terminating zero follows the data.
struct FileBuffer {
  std::unique_ptr<unsigned char[]> data;
  int64_t size = 0;
};

/// Reads the file at `path` into `buffer`, replacing its block. False, with `buffer` unchanged, when the file
/// cannot be opened or read, is empty, or its block cannot be allocated.
bool readWholeFile(std::u16string_view path, FileBuffer& buffer);

/// A part of a FileBuffer; owns nothing.
struct ModelView {
  const unsigned char* data = nullptr;
  size_t size = 0;
};

/// The 14-byte marker that may stand at the head of a model file.
inline constexpr std::string_view kModelMarker = "BRANTELODESKRA";

/// The model bytes of `buffer`: without its first 14 bytes when the marker occurs before the first zero byte,
/// else the whole data. False, with `view` unwritten, for a buffer without data.
bool skipModelMarker(const FileBuffer& buffer, ModelView& view);

/// Whether a block of `bytes` bytes can be allocated right now: one is allocated and freed.
bool probeAllocation(uint64_t bytes);

/// File name (UTF-8) to full path of every file directly in `directory`, leaving out directories (and links
/// to them) and names that end with one of `excludedSuffixes` (compared exactly) or have no UTF-8 form. Empty
/// when the directory cannot be listed.
std::map<std::string, std::u16string> listFilesBySuffix(
    std::u16string_view directory, const std::vector<std::u16string_view>& excludedSuffixes);

}  // namespace vindral
