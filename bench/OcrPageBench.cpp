// A whole page through the example's graphs, warm, beside the peer (RapidOCR on its OpenVINO engine, over the
// same converted models, the same pages and the runtime's default threads), which `make bench` names and
// which runs as a process of its own, reading the page in turn with ours. Each row gives our median time and
// accuracy, the peer's median time and accuracy, the median ratio of each of our readings to the peer's
// reading just before it, and the page's time split into inside the models (the same models run directly on
// tensors of the same shapes, in the same order, with the backend's settings, right after each reading; the
// median of those replays) and outside them (the median over the readings of the share of each reading that
// its replay does not account for). Then the whole vindral-ocr process on one page, start-up and model
// loading included, beside the peer's whole process.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "BenchShared.h"
#include "DirectRuntime.h"
#include "PageReader.h"
#include "ocr/PageRenderer.h"
#include "ocr/PageScore.h"
#include "ocr/PageSet.h"

extern char** environ;

namespace {

using vindral::example::Line;
using vindral::example::PageReader;
using Clock = std::chrono::steady_clock;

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

constexpr const char* kNoPeer =
    "VINDRAL_OCR_PEER (the peer's environment) is not set; run it through make bench";

/// The peer's command line with `arguments` after the models' folder; empty when its environment is not
/// given.
std::vector<std::string> peerCommand(const std::vector<std::string>& arguments) {
  const char* environment = std::getenv("VINDRAL_OCR_PEER");
  if (!environment || !*environment) return {};
  std::vector<std::string> argv{(std::filesystem::path(environment) / "bin" / "python").string(),
                                VINDRAL_OCR_PEER_SCRIPT,
                                std::filesystem::path(vindral::example::defaultModelFolder()).string()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return argv;
}

/// The second peer's command line, Tesseract through its C interface, run by the first peer's Python.
std::vector<std::string> tesseractCommand() {
  const char* environment = std::getenv("VINDRAL_OCR_PEER");
  if (!environment || !*environment) return {};
  return {(std::filesystem::path(environment) / "bin" / "python").string(), VINDRAL_OCR_TESSERACT_SCRIPT,
          "--serve"};
}

/// A peer as a process of its own that reads a page whenever it is asked, so that its readings and ours
/// take turns and both see the machine alike. `argv` is its serving command line.
class Peer {
 public:
  explicit Peer(const std::vector<std::string>& argv) {
    if (argv.empty()) {
      m_why = kNoPeer;
      return;
    }
    // A peer that went away answers a request with an error instead of ending the benchmark.
    std::signal(SIGPIPE, SIG_IGN);
    int requests[2], answers[2];
    if (::pipe2(requests, O_CLOEXEC) != 0) return;
    if (::pipe2(answers, O_CLOEXEC) != 0) {
      ::close(requests[0]);
      ::close(requests[1]);
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, requests[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, answers[1], STDOUT_FILENO);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    const bool spawned = posix_spawn(&m_child, args[0], &actions, nullptr, args.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(requests[0]);
    ::close(answers[1]);
    m_requests = ::fdopen(requests[1], "w");
    m_answers = ::fdopen(answers[0], "r");
    if (!m_requests) ::close(requests[1]);  // the peer sees its requests end
    if (!m_answers) ::close(answers[0]);
    if (!spawned) m_child = -1;
    std::string word;
    if (!spawned || !m_requests || !m_answers || !nextLine(word) || word.rfind("threads ", 0) != 0) {
      m_why = "the peer did not start";
      return;
    }
    m_threads = word.substr(std::strlen("threads "));
    m_ready = true;
  }
  ~Peer() {
    if (m_requests) std::fclose(m_requests);  // the end of its requests ends it
    if (m_answers) std::fclose(m_answers);
    if (m_child > 0) ::waitpid(m_child, nullptr, 0);
    std::free(m_line);
  }
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  bool ready() const { return m_ready; }
  const std::string& why() const { return m_why; }
  const std::string& threads() const { return m_threads; }

  /// One warm reading of the image in `path`: its time alone, and the lines it read.
  bool read(const std::string& path, double& milliseconds, std::vector<std::string>& lines) {
    std::string answer;
    size_t count = 0;
    if (!m_ready) return false;
    if (std::fprintf(m_requests, "%s\n", path.c_str()) < 0 || std::fflush(m_requests) != 0 ||
        !nextLine(answer) || std::sscanf(answer.c_str(), "%lf %zu", &milliseconds, &count) != 2)
      return fail();
    lines.clear();
    for (std::string line; lines.size() < count; lines.push_back(line))
      if (!nextLine(line)) return fail();
    return true;
  }

 private:
  bool nextLine(std::string& line) {
    const ssize_t got = ::getline(&m_line, &m_capacity, m_answers);
    if (got <= 0) return false;
    line.assign(m_line, static_cast<size_t>(got));
    if (line.back() == '\n') line.pop_back();
    return true;
  }
  bool fail() {
    m_ready = false;
    m_why = "the peer failed";
    return false;
  }

  pid_t m_child = -1;
  FILE* m_requests = nullptr;
  FILE* m_answers = nullptr;
  char* m_line = nullptr;
  size_t m_capacity = 0;
  bool m_ready = false;
  std::string m_why = "the peer could not be started";
  std::string m_threads;
};

PageReader& reader() {
  return vindral::bench::pageReader();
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

  /// One reading of a page as the reader did it: its model runs in order, each at its shape (the detection
  /// at the page's detected size, padded). The time spent in the runs alone, filling the inputs aside; none
  /// when a run fails.
  std::optional<Clock::duration> readOnce(const std::vector<PageReader::Run>& runs) {
    auto padded = [](int side) { return (side + kDetectMultiple - 1) / kDetectMultiple * kDetectMultiple; };
    Clock::duration inside{};
    for (const PageReader::Run& r : runs) {
      const bool ran = r.model == PageReader::Run::Detection
                           ? run(*detection, {1, padded(r.lines), padded(r.width), 3}, inside)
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
  // Two readings before the timed ones: the reader gives a shape seen on an earlier reading a graph of its
  // own, whose model is prepared on the second.
  for (int warming = 0; warming < 2; ++warming)
    if (!reader().ready() || !reader().read(page.image, lines, error)) {
      state.SkipWithError("the OCR graphs cannot read the page");
      return;
    }
  // What the reading did, kept for the replay of the models: an upside-down page is detected twice.
  const std::vector<PageReader::Run> runs = reader().runs();
  // Each iteration is one reading of the peer, one of ours and a replay of our models alone, so that all
  // three see the machine alike; the first replay warms the shapes, the peer warms itself on a new page.
  static Peer peer(peerCommand({"--serve"}));
  static Models models;
  const bool replay = models.ready() && models.readOnce(runs);
  std::vector<double> times, inside, outsideShares, peerTimes, peerRatios;
  std::vector<std::string> peerLines;
  for (auto _ : state) {
    double peerMs = 0;
    const bool peerRead = peer.read(pages().files[index], peerMs, peerLines);
    const auto start = Clock::now();
    if (!reader().read(page.image, lines, error)) {
      state.SkipWithError(("a reading failed: " + error).c_str());
      break;
    }
    const auto read = Clock::now();
    times.push_back(secondsOf(read - start) * 1000);
    state.SetIterationTime(secondsOf(read - start));
    benchmark::DoNotOptimize(lines.data());
    if (peerRead) {
      peerTimes.push_back(peerMs);
      peerRatios.push_back(times.back() / peerMs);
    }
    if (!replay) continue;
    if (const auto replayed = models.readOnce(runs)) {
      inside.push_back(secondsOf(*replayed) * 1000);
      outsideShares.push_back(std::max(0.0, 1.0 - inside.back() / times.back()));
    }
  }
  if (times.empty()) return;
  // Medians throughout; each ratio and share sets one reading against the peer's or the replay taken at the
  // same time, so that a machine that slows down for a while moves both alike.
  auto median = [](std::vector<double>& values) {
    std::nth_element(values.begin(), values.begin() + static_cast<ptrdiff_t>(values.size() / 2),
                     values.end());
    return values[values.size() / 2];
  };
  state.counters["ours_ms"] = median(times);
  state.counters["lines"] = static_cast<double>(lines.size());
  state.counters["accuracy"] = vindral::test::characterAccuracy(page.lines, texts(lines));
  if (peerTimes.size() == times.size()) {
    state.counters["peer_ms"] = median(peerTimes);
    state.counters["peer_accuracy"] = vindral::test::characterAccuracy(page.lines, peerLines);
    state.counters["ours_to_peer"] = median(peerRatios);
    state.SetLabel("peer threads " + peer.threads());
  } else {
    state.SetLabel(peer.why());
  }
  if (inside.size() != times.size()) return;
  state.counters["models_ms"] = median(inside);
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

/// The page set: the real pages and the rendered ones, written once for the peers.
struct PageSetFiles {
  PageSetFiles() {
    folder = std::filesystem::temp_directory_path() / ("vindral-ocr-set-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    pages = vindral::test::realPages(VINDRAL_OCR_PAGES);
    std::vector<vindral::test::SetPage> rendered = vindral::test::renderedPages();
    written = vindral::test::writePages(rendered, folder.string());
    for (auto& page : rendered) pages.push_back(std::move(page));
  }
  ~PageSetFiles() { std::filesystem::remove_all(folder); }
  PageSetFiles(const PageSetFiles&) = delete;
  PageSetFiles& operator=(const PageSetFiles&) = delete;

  std::filesystem::path folder;
  std::vector<vindral::test::SetPage> pages;
  bool written = false;
};

constexpr int kSetRounds = 5;

/// One reader's side of the set: per page its times and its last reading's score.
struct SetSide {
  std::vector<std::vector<double>> times;  // per page, one per round
  std::vector<double> rounds;              // per round, the whole set
  std::vector<vindral::test::Score> scores;
  bool complete = true;
};

double medianOf(std::vector<double> values) {
  if (values.empty()) return 0;
  std::nth_element(values.begin(), values.begin() + static_cast<ptrdiff_t>(values.size() / 2), values.end());
  return values[values.size() / 2];
}

/// The whole page set read in turn by RapidOCR, by us and by Tesseract, page after page, in rounds. Prints
/// per page each reader's scores (characters with blanks removed and kept, words) and median time, then the
/// means where each page counts once, each reader's time for the set (the sum of its pages' medians) and the
/// median over the rounds of our time for the set against each peer's in the same round.
void OcrPageSet(benchmark::State& state) {
  static PageSetFiles set;
  const size_t n = set.pages.size();
  if (!set.written || n == 0 || !reader().ready()) {
    state.SkipWithError("the page set cannot be read");
    return;
  }
  Peer rapid(peerCommand({"--serve"})), tesseract(tesseractCommand());
  Peer* peers[] = {&rapid, &tesseract};
  SetSide sides[3];  // ours, RapidOCR, Tesseract
  for (SetSide& side : sides) side.times.resize(n), side.scores.resize(n);
  std::vector<Line> lines;
  std::string error;
  for (auto _ : state) {
    // Two rounds warm every reader on every page, ours giving the shapes seen again graphs of their own
    // (whose models are prepared then); they are not counted.
    for (int round = -2; round < kSetRounds; ++round) {
      double total[3] = {0, 0, 0};
      for (size_t p = 0; p < n; ++p) {
        const vindral::test::SetPage& page = set.pages[p];
        for (int reader = 0; reader < 3; ++reader) {
          std::vector<std::string> read;
          double milliseconds = 0;
          if (reader == 0) {
            const auto start = Clock::now();
            if (!::reader().read(page.image, lines, error)) {
              state.SkipWithError(("a reading failed: " + error).c_str());
              return;
            }
            milliseconds = secondsOf(Clock::now() - start) * 1000;
            read = texts(lines);
          } else if (!peers[reader - 1]->read(page.file, milliseconds, read)) {
            sides[reader].complete = false;
            continue;
          }
          if (round < 0) continue;
          sides[reader].times[p].push_back(milliseconds);
          total[reader] += milliseconds;
          if (round == kSetRounds - 1)
            sides[reader].scores[p] = vindral::test::scoreReading(page.truth, read, page.ordered);
        }
      }
      if (round >= 0)
        for (int reader = 0; reader < 3; ++reader) sides[reader].rounds.push_back(total[reader]);
    }
    state.SetIterationTime(std::accumulate(sides[0].rounds.begin(), sides[0].rounds.end(), 0.0) / 1000);
  }
  const char* names[] = {"vindral-ocr", "RapidOCR", "Tesseract"};
  std::printf("\n%-24s", "page");
  for (const char* name : names) std::printf(" | %-11s chars blanks words    ms", name);
  std::printf("\n");
  double setTime[3] = {0, 0, 0};
  for (size_t p = 0; p < n; ++p) {
    std::printf("%-24s", set.pages[p].name.c_str());
    for (int reader = 0; reader < 3; ++reader) {
      const SetSide& side = sides[reader];
      const double ms = medianOf(side.times[p]);
      setTime[reader] += ms;
      if (!side.complete) {
        std::printf(" | %-11s %5s %6s %5s %5s", "", "-", "-", "-", "-");
        continue;
      }
      const vindral::test::Score& s = side.scores[p];
      std::printf(" | %-11s %5.3f %6.3f %5.3f %5.0f", "", s.characters, s.charactersBlanks, s.words, ms);
    }
    std::printf("\n");
  }
  std::printf("%-24s", "mean (each page once)");
  for (int reader = 0; reader < 3; ++reader) {
    const vindral::test::Score mean = vindral::test::meanScore(sides[reader].scores);
    if (sides[reader].complete)
      std::printf(" | %-11s %5.3f %6.3f %5.3f %5.0f", "", mean.characters, mean.charactersBlanks, mean.words,
                  setTime[reader]);
    else
      std::printf(" | %-11s %5s %6s %5s %5s", "", "-", "-", "-", "-");
  }
  std::printf("\n");
  for (int peer = 1; peer < 3; ++peer) {
    if (!sides[peer].complete) {
      std::printf("%s: %s\n", names[peer], peers[peer - 1]->why().c_str());
      continue;
    }
    std::vector<double> ratios;
    for (size_t r = 0; r < sides[0].rounds.size() && r < sides[peer].rounds.size(); ++r)
      ratios.push_back(sides[0].rounds[r] / sides[peer].rounds[r]);
    const double ratio = medianOf(ratios);
    std::printf(
        "time for the set, ours to %s's in the same round: %.2f (median of %zu rounds; %s threads %s)\n",
        names[peer], ratio, ratios.size(), names[peer], peers[peer - 1]->threads().c_str());
    state.counters[std::string("ours_to_") + names[peer]] = ratio;
  }
  std::fflush(stdout);
  for (int reader = 0; reader < 3; ++reader) {
    if (!sides[reader].complete) continue;
    const vindral::test::Score mean = vindral::test::meanScore(sides[reader].scores);
    const std::string prefix = reader == 0 ? "" : std::string(names[reader]) + "_";
    state.counters[prefix + "chars"] = mean.characters;
    state.counters[prefix + "words"] = mean.words;
    state.counters[prefix + "set_ms"] = setTime[reader];
  }
}
BENCHMARK(OcrPageSet)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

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
  const std::vector<std::string> argv = peerCommand({"0", pages().files[0]});
  if (argv.empty()) {
    state.SkipWithError(kNoPeer);
    return;
  }
  timeProcess(state, argv, "the peer");
}
BENCHMARK(Baseline_PeerProcessOnePage)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace

vindral::example::PageReader& vindral::bench::pageReader() {
  static const std::filesystem::path configs = VINDRAL_OCR_CONFIGS;
  static PageReader instance({configs.u16string(), vindral::example::defaultModelFolder()}, configs);
  return instance;
}
