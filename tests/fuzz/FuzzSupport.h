// What the fuzz targets share: a folder of the process's own for the files a target writes, and a check that
// stops the run with its reason, which libFuzzer then records as a crash with the input that caused it.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/text.h"

namespace vindral::fuzz {

/// Stops the run when `holds` is false.
inline void check(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

/// A fresh folder under the system's temporary folder, made at the first call and removed when the process
/// exits normally.
inline const std::filesystem::path& scratchFolder() {
  struct Folder {
    std::filesystem::path path;
    Folder() {
      std::string pattern = (std::filesystem::temp_directory_path() / "vindral-fuzz-XXXXXX").string();
      check(mkdtemp(pattern.data()) != nullptr, "a scratch folder is made");
      path = pattern;
    }
    ~Folder() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  };
  static const Folder folder;
  return folder.path;
}

/// Writes `bytes` to `name` in the scratch folder (its folders made first); the file's path, or nothing when
/// the disk would not take it (a machine's full disk is no finding: the input is skipped).
inline std::optional<std::filesystem::path> writeScratch(const std::string& name, std::string_view bytes) {
  const std::filesystem::path path = scratchFolder() / name;
  std::error_code error;
  std::filesystem::create_directories(path.parent_path(), error);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out.flush()) return std::nullopt;
  return path;
}

/// The value libFuzzer is given for an input that was skipped: it is not added to the corpus.
inline constexpr int kSkipped = -1;

inline std::u16string wide(const std::filesystem::path& path) {
  return platform::utf8ToUtf16(path.string());
}

}  // namespace vindral::fuzz
