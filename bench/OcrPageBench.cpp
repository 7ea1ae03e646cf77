// A whole page through the example's graphs, warm, beside the peer (RapidOCR on its OpenVINO engine, over the
// same converted models, the same pages and the runtime's default threads), run by `make bench` as a
// subprocess just before ours on each page; both times are medians of warm runs. Each row of ours also gives
// its accuracy, the peer's time and accuracy, the ratio of the two times, and the page's time split into
// inside the models (the same models run directly on tensors of the same shapes, in the same order, with the
// backend's settings, right after each reading; the median of those replays) and outside them (the median
// over the readings of the share of each reading that its replay does not account for). Then the whole
// vindral-ocr process on one page, start-up and model loading included, beside the peer's whole process.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "DirectRuntime.h"
#include "PageReader.h"
#include "ocr/PageRenderer.h"

extern char** environ;

namespace {

using vindral::example::Line;
using vindral::example::PageReader;
using Clock = std::chrono::steady_clock;

constexpr int kPeerRepeats = 9;
constexpr int kDetectSide = 736;  // the detection configuration's limit
constexpr int kDetectMultiple = 32;
constexpr int kLineHeight = 48;

struct PageCase {
  const char* name;
  vindral::test::PageStyle style;
};

const PageCase kPages[] = {
    {"clean", {}},
    {"skewed", {{28}, 5.0, false, false}},
    {"mixed", {{16, 24, 32, 40, 48}, 0, false, false}},
    {"upsideDown", {{28}, 0, true, false}},
};
constexpr size_t kPageCount = sizeof(kPages) / sizeof(kPages[0]);

/// The pages, rendered once and written as PNG files for the peer and the example host.
struct Pages {
  Pages() {
    folder = std::filesystem::temp_directory_path() / ("vindral-ocr-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    for (const PageCase& c : kPages) {
      pages.push_back(vindral::test::renderPage(vindral::test::sampleLines(), c.style));
      files.push_back((folder / (std::string(c.name) + ".png")).string());
      cv::imwrite(files.back(), pages.back().image);
    }
  }
  ~Pages() { std::filesystem::remove_all(folder); }
  Pages(const Pages&) = delete;
  Pages& operator=(const Pages&) = delete;

  std::filesystem::path folder;
  std::vector<vindral::test::Page> pages;
  std::vector<std::string> files;
};

Pages& pages() {
  static Pages instance;
  return instance;
}

/// Runs `argv` with its standard output read into `output` (standard error passes through); the exit status,
/// or -1 when it could not be started.
int runProcess(const std::vector<std::string>& argv, std::string* output) {
  int channel[2];
  if (::pipe(channel) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, channel[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, channel[0]);
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t child = 0;
  const int spawned = posix_spawn(&child, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(channel[1]);
  char buffer[4096];
  ssize_t got = 0;
  while ((got = ::read(channel[0], buffer, sizeof buffer)) > 0)
    if (output) output->append(buffer, static_cast<size_t>(got));
  ::close(channel[0]);
  if (spawned != 0) return -1;
  int status = 0;
  if (::waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

/// The peer's reading of one page: its median warm time and its lines.
struct PeerResult {
  bool ran = false;
  std::string why;
  std::string threads;
  double milliseconds = 0;
  std::vector<std::string> lines;
};

constexpr const char* kNoPeer =
    "VINDRAL_OCR_PEER (the peer's environment) is not set; run it through make bench";

/// The peer's command line for page `index` with `repeats` warm readings (0: the first reading only); empty
/// when its environment is not given.
std::vector<std::string> peerCommand(int repeats, size_t index) {
  const char* environment = std::getenv("VINDRAL_OCR_PEER");
  if (!environment || !*environment) return {};
  return {(std::filesystem::path(environment) / "bin" / "python").string(), VINDRAL_OCR_PEER_SCRIPT,
          std::filesystem::path(vindral::example::defaultModelFolder()).string(), std::to_string(repeats),
          pages().files[index]};
}

/// Runs the peer on page `index`, just before ours is timed on it, so that both see the machine alike.
PeerResult peerReading(size_t index) {
  PeerResult r;
  const std::vector<std::string> argv = peerCommand(kPeerRepeats, index);
  if (argv.empty()) {
    r.why = kNoPeer;
    return r;
  }
  std::string output;
  if (runProcess(argv, &output) != 0) {
    r.why = "the peer failed";
    return r;
  }
  std::istringstream in(output);
  std::string word, line;
  size_t count = 0;
  if (!(in >> word >> r.threads >> r.milliseconds >> count)) {
    r.why = "the peer's output is incomplete";
    return r;
  }
  std::getline(in, line);
  for (size_t i = 0; i < count && std::getline(in, line); ++i) r.lines.push_back(line);
  r.ran = true;
  return r;
}

PageReader& reader() {
  static const std::filesystem::path configs = VINDRAL_OCR_CONFIGS;
  static PageReader instance({configs.u16string(), vindral::example::defaultModelFolder()}, configs);
  return instance;
}

/// The three models run directly, as the backend runs them.
struct Models {
  Models() {
    const std::filesystem::path folder = vindral::example::defaultModelFolder();
    auto load = [&](const char* name) {
      return vindral::bench::directOpenVino((folder / (std::string(name) + ".xml")).string(),
                                            (folder / (std::string(name) + ".bin")).string());
    };
    detection = load("detection-nhwc");
    direction = load("direction-lines");
    recognition = load("recognition-lines");
  }
  bool ready() const { return detection && direction && recognition; }

  /// One reading of a page of `size` as the reader did it: its model runs in order, each at its shape (the
  /// detection at the page's scaled and padded size). The time spent in the runs alone, filling the inputs
  /// aside; none when a run fails.
  std::optional<Clock::duration> readOnce(const cv::Size& size, const std::vector<PageReader::Run>& runs) {
    const double scale = std::min(static_cast<double>(kDetectSide) / size.width,
                                  static_cast<double>(kDetectSide) / size.height);
    auto padded = [](double side) {
      const int rounded = static_cast<int>(std::lround(side));
      return (rounded + kDetectMultiple - 1) / kDetectMultiple * kDetectMultiple;
    };
    Clock::duration inside{};
    for (const PageReader::Run& r : runs) {
      const bool ran =
          r.model == PageReader::Run::Detection
              ? run(*detection, {1, padded(size.height * scale), padded(size.width * scale), 3}, inside)
          : r.model == PageReader::Run::Direction
              ? run(*direction, {1, r.lines * kLineHeight, r.width, 3}, inside)
              : run(*recognition, {1, r.lines * kLineHeight, r.width, 3}, inside);
      if (!ran) return std::nullopt;
    }
    return inside;
  }

  bool run(vindral::bench::DirectRuntime& model, const int32_t (&dims)[4], Clock::duration& inside) {
    input.assign(static_cast<size_t>(int64_t{dims[0]} * dims[1] * dims[2] * dims[3]), 0.0f);
    const auto start = Clock::now();
    const bool ran = model.run(input.data(), dims, nullptr);  // the graphs' records share the output bytes
    inside += Clock::now() - start;
    return ran;
  }

  std::unique_ptr<vindral::bench::DirectRuntime> detection, direction, recognition;
  std::vector<float> input;
};

std::vector<std::string> texts(const std::vector<Line>& lines) {
  std::vector<std::string> out;
  for (const Line& line : lines) out.push_back(line.text);
  return out;
}

double secondsOf(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

void OcrWholePage(benchmark::State& state, size_t index) {
  const vindral::test::Page& page = pages().pages[index];
  std::vector<Line> lines;
  std::string error;
  if (!reader().ready() || !reader().read(page.image, lines, error)) {
    state.SkipWithError("the OCR graphs cannot read the page");
    return;
  }
  // What the reading did, kept for the replay of the models: an upside-down page is detected twice.
  const std::vector<PageReader::Run> runs = reader().runs();
  const PeerResult other = peerReading(index);
  // Each reading is followed by a replay of its models alone, so that both see the machine alike; the
  // first replay warms the shapes.
  static Models models;
  const cv::Size size = page.image.size();
  const bool replay = models.ready() && models.readOnce(size, runs);
  std::vector<double> times, inside, outsideShares;
  for (auto _ : state) {
    const auto start = Clock::now();
    reader().read(page.image, lines, error);
    const auto read = Clock::now();
    times.push_back(secondsOf(read - start) * 1000);
    state.SetIterationTime(secondsOf(read - start));
    benchmark::DoNotOptimize(lines.data());
    if (!replay) continue;
    if (const auto replayed = models.readOnce(size, runs)) {
      inside.push_back(secondsOf(*replayed) * 1000);
      outsideShares.push_back(std::max(0.0, 1.0 - inside.back() / times.back()));
    }
  }
  // Medians on both sides, as the peer's is.
  auto median = [](std::vector<double>& values) {
    std::nth_element(values.begin(), values.begin() + static_cast<ptrdiff_t>(values.size() / 2),
                     values.end());
    return values[values.size() / 2];
  };
  const double ours = median(times);
  state.counters["ours_ms"] = ours;
  state.counters["lines"] = static_cast<double>(lines.size());
  state.counters["accuracy"] = vindral::test::characterAccuracy(page.lines, texts(lines));

  if (other.ran) {
    state.counters["peer_ms"] = other.milliseconds;
    state.counters["peer_accuracy"] = vindral::test::characterAccuracy(page.lines, other.lines);
    state.counters["ours_to_peer"] = ours / other.milliseconds;
    state.SetLabel("peer threads " + other.threads);
  } else {
    state.SetLabel(other.why);
  }
  if (inside.size() != times.size()) return;
  const double modelMs = median(inside);
  state.counters["models_ms"] = modelMs;
  // Each reading is set against the replay right after it, so that a machine that slows down for a while
  // moves both alike.
  state.counters["outside_share"] = median(outsideShares);
}

const bool wholePagesRegistered = [] {
  for (size_t i = 0; i < kPageCount; ++i)
    benchmark::RegisterBenchmark((std::string("OcrWholePage/") + kPages[i].name).c_str(),
                                 [i](benchmark::State& state) { OcrWholePage(state, i); })
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->MinTime(2.0);
  return true;
}();

/// Times whole runs of the process `argv`; `what` names it when it fails.
void timeProcess(benchmark::State& state, const std::vector<std::string>& argv, const char* what) {
  for (auto _ : state) {
    const auto start = Clock::now();
    if (runProcess(argv, nullptr) != 0) {
      state.SkipWithError((std::string(what) + " failed").c_str());
      return;
    }
    state.SetIterationTime(secondsOf(Clock::now() - start));
  }
}

/// The whole vindral-ocr process on the clean page, as a user runs it: start-up, model loading and one page.
void OcrProcessOnePage(benchmark::State& state) {
  timeProcess(state, {VINDRAL_OCR_HOST, pages().files[0]}, "vindral-ocr");
}
BENCHMARK(OcrProcessOnePage)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

/// Its baseline: the peer's whole process on the same page, start-up, model loading and one reading.
void Baseline_PeerProcessOnePage(benchmark::State& state) {
  const std::vector<std::string> argv = peerCommand(0, 0);
  if (argv.empty()) {
    state.SkipWithError(kNoPeer);
    return;
  }
  timeProcess(state, argv, "the peer");
}
BENCHMARK(Baseline_PeerProcessOnePage)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace
