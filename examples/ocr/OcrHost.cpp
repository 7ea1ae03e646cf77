// vindral-ocr: prints the text lines of page images, in reading order. A host of the library like any other:
// it uses the public header only, and the image codec is its own.
//
//   vindral-ocr [--models DIR] [--configs DIR] [--draw OUT.png] IMAGE...
//
// A line read as no text is not printed. With several images, each page's lines follow the last page's after
// one empty line, and each page's drawing has its number before the extension (out-1.png, out-2.png). A
// missing or unreadable image ends the program with one line on standard error and exit code 2; a drawing
// that cannot be written, with exit code 4.
#include <fcntl.h>
#ifdef _WIN32
#include <io.h>
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
// After the system header, which it needs.
#include <shellapi.h>
#else
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/core/utils/logger.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "PageReader.h"

namespace {

using vindral::example::Line;
using vindral::example::Outline;
using vindral::example::PageReader;

constexpr int kExitUsage = 1;
constexpr int kExitImage = 2;
constexpr int kExitLibrary = 3;
constexpr int kExitDraw = 4;

namespace fs = std::filesystem;

/// `path` with the page number before its extension: out.png, 2 → out-2.png.
fs::path numbered(const fs::path& path, size_t page) {
  fs::path name = path.stem();
  name += "-";
  name += std::to_string(page);
  name += path.extension();
  return path.parent_path() / name;
}

/// A path in UTF-8, for messages.
std::string display(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

/// Keeps standard error shut while it lives: an image codec may print there about a damaged file, and the
/// host says what failed in a line of its own.
class QuietStandardError {
 public:
  QuietStandardError();
  ~QuietStandardError();
  QuietStandardError(const QuietStandardError&) = delete;
  QuietStandardError& operator=(const QuietStandardError&) = delete;

 private:
  int m_saved = -1;  ///< standard error as it was, or -1 when it could not be put aside
};

#ifdef _WIN32
/// The arguments in UTF-16: `main`'s are in the ANSI code page, which cannot hold every file name.
std::vector<fs::path> commandLine(int, char**) {
  std::vector<fs::path> arguments;
  int count = 0;
  if (wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count)) {
    for (int i = 0; i < count; ++i) arguments.emplace_back(wide[i]);
    ::LocalFree(wide);
  }
  return arguments;
}

/// The lines go out as the library gives them, UTF-8, with bare line feeds as on every other system.
void prepareStandardOutput() {
  // silent: where the console refuses, its lines show in its own code page
  static_cast<void>(_setmode(_fileno(stdout), _O_BINARY));
  static_cast<void>(::SetConsoleOutputCP(CP_UTF8));
}

QuietStandardError::QuietStandardError() {
  std::fflush(stderr);
  const int sink = _open("NUL", _O_WRONLY);
  m_saved = sink >= 0 ? _dup(2) : -1;
  if (m_saved >= 0) _dup2(sink, 2);
  if (sink >= 0) _close(sink);
}

QuietStandardError::~QuietStandardError() {
  if (m_saved < 0) return;
  std::fflush(stderr);
  _dup2(m_saved, 2);
  _close(m_saved);
}
#else
std::vector<fs::path> commandLine(int argc, char** argv) {
  return {argv, argv + argc};
}

void prepareStandardOutput() {}

QuietStandardError::QuietStandardError() {
  std::fflush(stderr);
  const int sink = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  m_saved = sink >= 0 ? ::fcntl(2, F_DUPFD_CLOEXEC, 0) : -1;
  if (m_saved >= 0) ::dup2(sink, 2);
  if (sink >= 0) ::close(sink);
}

QuietStandardError::~QuietStandardError() {
  if (m_saved < 0) return;
  std::fflush(stderr);
  ::dup2(m_saved, 2);
  ::close(m_saved);
}
#endif

/// The whole file at `path` into `bytes`; false when it cannot be read.
bool readFile(const fs::path& path, std::vector<unsigned char>& bytes) {
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  if (!file) return false;
  const std::streamoff size = file.tellg();
  if (size < 0 || !file.seekg(0)) return false;
  bytes.resize(static_cast<size_t>(size));
  return static_cast<bool>(file.read(reinterpret_cast<char*>(bytes.data()), size));
}

/// The page in the file `path`, in 8-bit BGR; empty, with the reason in `why`, when there is none to read.
/// The bytes are read here, by path, and decoded from memory, so that any file name works.
cv::Mat readPage(const fs::path& path, std::string& why) {
  std::error_code failed;
  const fs::file_status status = fs::status(path, failed);
  if (status.type() == fs::file_type::not_found) {
    why = "no such file";
    return {};
  }
  if (failed) {
    why = "cannot be opened: " + failed.message();
    return {};
  }
  if (status.type() != fs::file_type::regular) {
    why = "not a file";
    return {};
  }
  std::vector<unsigned char> bytes;
  if (!readFile(path, bytes)) {
    why = "cannot be opened";
    return {};
  }
  cv::Mat page;
  {
    const QuietStandardError quiet;
    try {
      if (!bytes.empty()) page = cv::imdecode(bytes, cv::IMREAD_COLOR);
    } catch (...) {
      page.release();  // a size the codec refuses, for one
    }
  }
  if (page.empty()) why = "not an image that can be decoded";
  return page;
}

/// Encodes `image` by the extension of `path` and writes it there; false when either fails.
bool writeImage(const fs::path& path, const cv::Mat& image) {
  std::vector<unsigned char> bytes;
  try {
    if (!cv::imencode(display(path.extension()), image, bytes)) return false;
  } catch (const cv::Exception&) {
    return false;  // no codec for the name's extension
  }
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  file.close();
  return !file.fail();
}

int run(int argc, char** argv) {
  cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);  // our own line says what failed
  prepareStandardOutput();
  const std::vector<fs::path> arguments = commandLine(argc, argv);
  std::u16string models = vindral::example::defaultModelFolder();
  fs::path configs = VINDRAL_OCR_CONFIGS;
  fs::path draw;
  std::vector<fs::path> images;
  for (size_t i = 1; i < arguments.size(); ++i) {
    const std::string arg = display(arguments[i]);
    if ((arg == "--models" || arg == "--configs" || arg == "--draw") && i + 1 < arguments.size()) {
      const fs::path& value = arguments[++i];
      if (arg == "--models") models = value.u16string();
      if (arg == "--configs") configs = value;
      if (arg == "--draw") draw = value;
    } else if (!arg.empty() && arg[0] == '-') {
      std::fprintf(stderr, "usage: vindral-ocr [--models DIR] [--configs DIR] [--draw OUT.png] IMAGE...\n");
      return kExitUsage;
    } else {
      images.push_back(arguments[i]);
    }
  }
  if (images.empty()) {
    std::fprintf(stderr, "usage: vindral-ocr [--models DIR] [--configs DIR] [--draw OUT.png] IMAGE...\n");
    return kExitUsage;
  }
  // Every image is read before any graph is made, so that a bad argument costs nothing.
  std::vector<cv::Mat> pages;
  for (const fs::path& path : images) {
    std::string why;
    cv::Mat page = readPage(path, why);
    if (page.empty()) {
      std::fprintf(stderr, "vindral-ocr: cannot read the image %s: %s\n", display(path).c_str(), why.c_str());
      return kExitImage;
    }
    pages.push_back(std::move(page));
  }

  PageReader reader({configs.u16string(), models}, configs);
  if (!reader.ready()) {
    std::fprintf(stderr, "vindral-ocr: cannot set up the graphs from %s (models in %s)\n",
                 display(configs).c_str(), display(fs::path(models)).c_str());
    return kExitLibrary;
  }
  for (size_t p = 0; p < pages.size(); ++p) {
    std::vector<Line> lines;
    std::string error;
    bool read = false;
    try {  // the host's own image work may run out of memory on a huge page: one line, not an abort
      read = reader.read(pages[p], lines, error);
    } catch (const std::exception& e) {
      error = std::string("reading the page failed: ") + e.what();
    }
    if (!read) {
      std::fprintf(stderr, "vindral-ocr: %s: %s\n", display(images[p]).c_str(), error.c_str());
      return kExitLibrary;
    }
    if (p > 0) std::printf("\n");
    // A line read as no text is left out, so that an empty line only ever parts two pages.
    for (const Line& line : lines)
      if (!line.text.empty()) std::printf("%s\n", line.text.c_str());
    if (!draw.empty()) {
      cv::Mat drawn;
      if (reader.turned())
        cv::flip(pages[p], drawn, -1);
      else
        drawn = pages[p].clone();
      for (const Line& line : lines)
        cv::polylines(drawn, std::vector<Outline>{line.outline}, true, cv::Scalar(0, 0, 255), 2);
      const fs::path out = pages.size() > 1 ? numbered(draw, p + 1) : draw;
      if (!writeImage(out, drawn)) {
        std::fflush(stdout);
        std::fprintf(stderr, "vindral-ocr: cannot write the drawing %s\n", display(out).c_str());
        return kExitDraw;
      }
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {  // the host's own work out of memory, say: one line, not an abort
    std::fprintf(stderr, "vindral-ocr: %s\n", e.what());
    return kExitLibrary;
  }
}
