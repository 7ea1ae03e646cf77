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
#else
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <filesystem>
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

/// `path` with the page number before its extension: out.png, 2 → out-2.png.
std::string numbered(const std::string& path, size_t page) {
  const std::filesystem::path p(path);
  return (p.parent_path() / (p.stem().string() + "-" + std::to_string(page) + p.extension().string()))
      .string();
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

/// The page in the file `path`, in 8-bit BGR; empty, with the reason in `why`, when there is none to read.
cv::Mat readPage(const std::string& path, std::string& why) {
  std::error_code failed;
  const std::filesystem::file_status status = std::filesystem::status(path, failed);
  if (status.type() == std::filesystem::file_type::not_found) {
    why = "no such file";
    return {};
  }
  if (failed) {
    why = "cannot be opened: " + failed.message();
    return {};
  }
  if (status.type() != std::filesystem::file_type::regular) {
    why = "not a file";
    return {};
  }
  if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
    std::fclose(file);
  } else {
    why = "cannot be opened";
    return {};
  }
  cv::Mat page;
  {
    const QuietStandardError quiet;
    try {
      page = cv::imread(path, cv::IMREAD_COLOR);
    } catch (...) {
      page.release();  // a size the codec refuses, for one
    }
  }
  if (page.empty()) why = "not an image that can be decoded";
  return page;
}

}  // namespace

int main(int argc, char** argv) {
  cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);  // our own line says what failed
  std::u16string models = vindral::example::defaultModelFolder();
  std::filesystem::path configs = VINDRAL_OCR_CONFIGS;
  std::string draw;
  std::vector<std::string> images;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if ((arg == "--models" || arg == "--configs" || arg == "--draw") && i + 1 < argc) {
      const std::string value = argv[++i];
      if (arg == "--models") models = std::filesystem::path(value).u16string();
      if (arg == "--configs") configs = value;
      if (arg == "--draw") draw = value;
    } else if (!arg.empty() && arg[0] == '-') {
      std::fprintf(stderr, "usage: vindral-ocr [--models DIR] [--configs DIR] [--draw OUT.png] IMAGE...\n");
      return kExitUsage;
    } else {
      images.push_back(arg);
    }
  }
  if (images.empty()) {
    std::fprintf(stderr, "usage: vindral-ocr [--models DIR] [--configs DIR] [--draw OUT.png] IMAGE...\n");
    return kExitUsage;
  }
  // Every image is read before any graph is made, so that a bad argument costs nothing.
  std::vector<cv::Mat> pages;
  for (const std::string& path : images) {
    std::string why;
    cv::Mat page = readPage(path, why);
    if (page.empty()) {
      std::fprintf(stderr, "vindral-ocr: cannot read the image %s: %s\n", path.c_str(), why.c_str());
      return kExitImage;
    }
    pages.push_back(std::move(page));
  }

  PageReader reader({configs.u16string(), models}, configs);
  if (!reader.ready()) {
    std::fprintf(stderr, "vindral-ocr: cannot set up the graphs from %s (models in %s)\n", configs.c_str(),
                 std::filesystem::path(models).c_str());
    return kExitLibrary;
  }
  for (size_t p = 0; p < pages.size(); ++p) {
    std::vector<Line> lines;
    std::string error;
    if (!reader.read(pages[p], lines, error)) {
      std::fprintf(stderr, "vindral-ocr: %s: %s\n", images[p].c_str(), error.c_str());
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
      const std::string out = pages.size() > 1 ? numbered(draw, p + 1) : draw;
      bool written = false;
      try {
        written = cv::imwrite(out, drawn);
      } catch (const cv::Exception&) {
        written = false;  // no codec for the name's extension
      }
      if (!written) {
        std::fflush(stdout);
        std::fprintf(stderr, "vindral-ocr: cannot write the drawing %s\n", out.c_str());
        return kExitDraw;
      }
    }
  }
  return 0;
}
