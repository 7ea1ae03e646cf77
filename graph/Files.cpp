#include "graph/Files.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/directory.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/text.h"

namespace vindral {

std::u16string utf8ToWide(const char* bytes, int length) {
  if (!bytes || length <= 0) return {};
  return platform::utf8ToUtf16(std::string_view(bytes, static_cast<size_t>(length)));
}

std::string wideToUtf8(const char16_t* text, int length) {
  if (!text) return {};
  const std::u16string_view units =
      length < 0 ? std::u16string_view(text) : std::u16string_view(text, static_cast<size_t>(length));
  return platform::utf16ToUtf8(units);
}

std::string wideToUtf8(const char16_t* text) {
  return wideToUtf8(text, -1);
}

bool readWholeFile(std::u16string_view path, FileBuffer& buffer) {
  platform::File file = platform::File::openRead(path);
  if (!file) return false;
  const int64_t size = file.size();
  if (size < 1 || static_cast<uint64_t>(size) > SIZE_MAX || !file.seek(0)) return false;
  std::unique_ptr<unsigned char[]> data(new (std::nothrow) unsigned char[static_cast<size_t>(size)]);
  if (!data || !file.read(data.get(), static_cast<size_t>(size))) return false;
  buffer.data = std::move(data);
  buffer.size = size;
  return true;
}

bool skipModelMarker(const FileBuffer& buffer, ModelView& view) {
  if (!buffer.data || buffer.size <= 0) return false;
  const auto* data = buffer.data.get();
  const auto size = static_cast<size_t>(buffer.size);
  const auto* zero = static_cast<const unsigned char*>(std::memchr(data, 0, size));
  const std::string_view searched(reinterpret_cast<const char*>(data),
                                  zero ? static_cast<size_t>(zero - data) : size);
  if (searched.find(kModelMarker) != std::string_view::npos) {
    view = {data + kModelMarker.size(), size - kModelMarker.size()};
  } else {
    view = {data, size};
  }
  return true;
}

bool probeAllocation(uint64_t bytes) {
  if (bytes > SIZE_MAX) return false;
  // The block's address goes through a volatile object, so an optimiser cannot drop the malloc and free pair.
  void* volatile block = std::malloc(static_cast<size_t>(bytes));
  if (!block) return false;
  std::free(block);
  return true;
}

std::map<std::string, std::u16string> listFilesBySuffix(
    std::u16string_view directory, const std::vector<std::u16string_view>& excludedSuffixes) {
  std::map<std::string, std::u16string> files;
  const auto entries = platform::listDirectory(directory);
  if (!entries) return files;
  for (const platform::DirectoryEntry& entry : *entries) {
    if (entry.isDirectory) continue;
    const std::u16string_view name = entry.name;
    bool excluded = false;
    for (const std::u16string_view suffix : excludedSuffixes) excluded = excluded || name.ends_with(suffix);
    if (excluded) continue;
    std::string key = platform::utf16ToUtf8(name);
    if (key.empty()) continue;
    std::u16string path(directory);
    path += platform::preferredSeparator();
    path += name;
    files.emplace(std::move(key), std::move(path));
  }
  return files;
}

}  // namespace vindral
