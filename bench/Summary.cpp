// The benchmark program: every benchmark printed as it ends, as the library's console output prints it, and
// then one table of the figures the project holds itself to, each beside its baseline from the same run:
// the figure, ours, the baseline, their ratio, the target and whether it was met.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace {

/// A number a benchmark reports: its real time per iteration in seconds, or one of its counters as it is.
struct Quantity {
  // Null means no quantity at all, which is how `Figure::pairedRatio` says that the benchmark
  // measured no ratio of its own.
  const char* benchmark = nullptr;
  // Null selects the real time instead of a counter.
  const char* counter = nullptr;
};

/// How a figure prints: its raw value times `scale`, followed by `suffix`.
struct Unit {
  // Applied only when printing and in the `OursBelow` check; ratios are taken from the raw values.
  double scale;
  const char* suffix;
};
// `kMsTime` and `kMs` share a suffix but not a source: the first scales a benchmark's time from
// seconds, the second prints a counter that is already in milliseconds. Swapping them would be
// wrong by a factor of 1000.
constexpr Unit kNs{1e9, " ns"}, kUs{1e6, " us"}, kMsTime{1e3, " ms"}, kMs{1, " ms"}, kKib{1, " KiB"},
    kMbPerS{1e-6, " MB/s"}, kBytes{1, " B"}, kPlain{1, ""};

// Decides which value is held against `Figure::limit`. The two ratio checks need a ratio, while
// `OursBelow` needs only our own value, so it can be settled even when the baseline is missing.
enum class Check {
  RatioAtMost,   ///< ours / baseline (or the measured paired ratio) at most the limit
  RatioAtLeast,  ///< at least the limit
  OursBelow,     ///< ours, as printed, below the limit
  Information,   ///< no target
};

// One row of the summary. The table fills it by position, so reordering the fields means
// reordering every row; a row that stops after `limit` gets an empty `pairedRatio`.
struct Figure {
  const char* what;
  Quantity ours;
  /// The baseline; where there are several, the largest (the best peer's score).
  std::vector<Quantity> baselines;
  // Used for both ours and the baseline, so the two must be reported in the same raw unit.
  Unit unit;
  // Text for the reader only. The verdict comes from `check` and `limit`, so all three have to be
  // changed together.
  const char* target;
  Check check;
  // A plain ratio for the ratio checks, but in the scaled unit for `OursBelow`: "under 1 us" on a
  // row in `kNs` is 1000, and "under 8 MiB" on a row in `kKib` is 8192.
  double limit;
  /// A ratio the benchmark measured itself, pairing each of its readings with the baseline's taken at the
  /// same time; else ours / baseline.
  Quantity pairedRatio = {};
};

// "Flat" resident memory over 2,000 runs is read as under 1 MiB of growth.
const std::vector<Figure>& figures() {
  // Built on the first call and shared afterwards; rows print in this order. Names must match the
  // registered benchmarks and counters exactly, or the row shows a dash and a reason. Targets of
  // "none" use a small limit because the counts are compared as fractions: one allocation in 1000
  // logging calls gives 0.001, which is not below the limit and fails. In the rows for time
  // outside the models, the ratio column shows the measured share, not ours divided by the
  // baseline beside it.
  static const std::vector<Figure> table = {
      {"executor cost per node",
       {"ExecutorPerNode", "per_node"},
       {{"Baseline_VirtualCallPerNode", "per_node"}},
       kNs,
       "under 1 us",
       Check::OursBelow,
       1000},
      {"pre-processing 1920x1080 to planar 960x960",
       {"PreprocessingGraph"},
       {{"Baseline_PreprocessingOpenCv"}},
       kMsTime,
       "at most 0.7 of plain OpenCV",
       Check::RatioAtMost,
       0.7},
      {"TensorFlow Lite: pack, infer, unpack",
       {"TfLiteGraphVersusDirect", "graph_ms"},
       {{"TfLiteGraphVersusDirect", "direct_ms"}},
       kMs,
       "within 5 % of direct calls",
       Check::RatioAtMost,
       1.05},
      {"OpenVINO: pack, infer, unpack",
       {"OpenVinoGraphVersusDirect", "graph_ms"},
       {{"OpenVinoGraphVersusDirect", "direct_ms"}},
       kMs,
       "within 5 % of direct calls",
       Check::RatioAtMost,
       1.05},
      {"TensorFlow Lite: RSS growth, 2,000 runs",
       {"TfLiteMemory", "growth_kb"},
       {{"TfLiteMemory", "direct_growth_kb"}},
       kKib,
       "flat",
       Check::OursBelow,
       1024},
      {"OpenVINO: RSS growth, 2,000 runs",
       {"OpenVinoMemory", "growth_kb"},
       {{"OpenVinoMemory", "direct_growth_kb"}},
       kKib,
       "flat",
       Check::OursBelow,
       1024},
      {"OCR line graph: RSS growth, 10,000 runs",
       {"OcrLineMemory", "growth_kb"},
       {{"Baseline_OcrLineModelsMemory", "growth_kb"}},
       kKib,
       "under 8 MiB",
       Check::OursBelow,
       8192},
      {"greedy decoder, 80 x 8000 scores",
       {"GreedyBestClass"},
       {{"Baseline_PlainMaximumScan"}},
       kUs,
       "within 1.5 x a maximum scan",
       Check::RatioAtMost,
       1.5},
      {"logging off, per call",
       {"loggingOff"},
       {{"baselineSnprintf"}},
       kNs,
       "under 20 ns",
       Check::OursBelow,
       20},
      {"logging on, per call",
       {"loggingOn"},
       {{"baselineSnprintf"}},
       kNs,
       "under 1.5 us",
       Check::OursBelow,
       1500},
      {"logging on, allocations per call",
       {"loggingOn", "allocs_per_call"},
       {},
       kPlain,
       "none",
       Check::OursBelow,
       0.001},
      {"deflate speed, log text",
       {"oursDeflate/logText", "bytes_per_second"},
       {{"zlibDeflate/logText", "bytes_per_second"}},
       kMbPerS,
       "at least 0.7 of zlib's",
       Check::RatioAtLeast,
       0.7},
      {"deflate size, log text",
       {"oursDeflate/logText", "compressed"},
       {{"zlibDeflate/logText", "compressed"}},
       kBytes,
       "within 2 % of zlib's",
       Check::RatioAtMost,
       1.02},
      {"deflate speed, mostly zero",
       {"oursDeflate/mostlyZero", "bytes_per_second"},
       {{"zlibDeflate/mostlyZero", "bytes_per_second"}},
       kMbPerS,
       "at least 0.7 of zlib's",
       Check::RatioAtLeast,
       0.7},
      {"deflate size, mostly zero",
       {"oursDeflate/mostlyZero", "compressed"},
       {{"zlibDeflate/mostlyZero", "compressed"}},
       kBytes,
       "within 2 % of zlib's",
       Check::RatioAtMost,
       1.02},
      {"deflate allocations while compressing",
       {"oursDeflate/logText", "allocs"},
       {{"zlibDeflate/logText", "allocs"}},
       kPlain,
       "none",
       Check::OursBelow,
       0.5},
      {"OCR page, clean: time",
       {"OcrWholePage/clean", "ours_ms"},
       {{"OcrWholePage/clean", "peer_ms"}},
       kMs,
       "at most 0.9 of the peer's",
       Check::RatioAtMost,
       0.9,
       {"OcrWholePage/clean", "ours_to_peer"}},
      {"OCR page, skewed: time",
       {"OcrWholePage/skewed", "ours_ms"},
       {{"OcrWholePage/skewed", "peer_ms"}},
       kMs,
       "at most 0.9 of the peer's",
       Check::RatioAtMost,
       0.9,
       {"OcrWholePage/skewed", "ours_to_peer"}},
      {"OCR page, mixed sizes: time",
       {"OcrWholePage/mixed", "ours_ms"},
       {{"OcrWholePage/mixed", "peer_ms"}},
       kMs,
       "at most 0.9 of the peer's",
       Check::RatioAtMost,
       0.9,
       {"OcrWholePage/mixed", "ours_to_peer"}},
      {"OCR page, upside down: time",
       {"OcrWholePage/upsideDown", "ours_ms"},
       {{"OcrWholePage/upsideDown", "peer_ms"}},
       kMs,
       "at most 0.9 of the peer's",
       Check::RatioAtMost,
       0.9,
       {"OcrWholePage/upsideDown", "ours_to_peer"}},
      {"OCR page, clean: characters",
       {"OcrWholePage/clean", "accuracy"},
       {{"OcrWholePage/clean", "peer_accuracy"}},
       kPlain,
       "as accurate as the peer",
       Check::RatioAtLeast,
       1},
      {"OCR page, skewed: characters",
       {"OcrWholePage/skewed", "accuracy"},
       {{"OcrWholePage/skewed", "peer_accuracy"}},
       kPlain,
       "as accurate as the peer",
       Check::RatioAtLeast,
       1},
      {"OCR page, mixed sizes: characters",
       {"OcrWholePage/mixed", "accuracy"},
       {{"OcrWholePage/mixed", "peer_accuracy"}},
       kPlain,
       "as accurate as the peer",
       Check::RatioAtLeast,
       1},
      {"OCR page, upside down: characters",
       {"OcrWholePage/upsideDown", "accuracy"},
       {{"OcrWholePage/upsideDown", "peer_accuracy"}},
       kPlain,
       "as accurate as the peer",
       Check::RatioAtLeast,
       1},
      {"OCR page, clean: outside the models",
       {"OcrWholePage/clean", "ours_ms"},
       {{"OcrWholePage/clean", "models_ms"}},
       kMs,
       "share outside at most 0.1",
       Check::RatioAtMost,
       0.1,
       {"OcrWholePage/clean", "outside_share"}},
      {"OCR page, skewed: outside the models",
       {"OcrWholePage/skewed", "ours_ms"},
       {{"OcrWholePage/skewed", "models_ms"}},
       kMs,
       "share outside at most 0.1",
       Check::RatioAtMost,
       0.1,
       {"OcrWholePage/skewed", "outside_share"}},
      {"OCR page, mixed sizes: outside the models",
       {"OcrWholePage/mixed", "ours_ms"},
       {{"OcrWholePage/mixed", "models_ms"}},
       kMs,
       "share outside at most 0.1",
       Check::RatioAtMost,
       0.1,
       {"OcrWholePage/mixed", "outside_share"}},
      {"OCR page, upside down: outside the models",
       {"OcrWholePage/upsideDown", "ours_ms"},
       {{"OcrWholePage/upsideDown", "models_ms"}},
       kMs,
       "share outside at most 0.1",
       Check::RatioAtMost,
       0.1,
       {"OcrWholePage/upsideDown", "outside_share"}},
      {"OCR page set: time",
       {"OcrPageSet", "set_ms"},
       {{"OcrPageSet", "RapidOCR_set_ms"}},
       kMs,
       "at most 0.9 of RapidOCR's",
       Check::RatioAtMost,
       0.9,
       {"OcrPageSet", "ours_to_RapidOCR"}},
      {"OCR page set: time beside Tesseract",
       {"OcrPageSet", "set_ms"},
       {{"OcrPageSet", "Tesseract_set_ms"}},
       kMs,
       "information",
       Check::Information,
       0,
       {"OcrPageSet", "ours_to_Tesseract"}},
      {"OCR page set: characters",
       {"OcrPageSet", "chars"},
       {{"OcrPageSet", "RapidOCR_chars"}, {"OcrPageSet", "Tesseract_chars"}},
       kPlain,
       "at least the best reader's",
       Check::RatioAtLeast,
       1},
      {"OCR page set: words",
       {"OcrPageSet", "words"},
       {{"OcrPageSet", "RapidOCR_words"}, {"OcrPageSet", "Tesseract_words"}},
       kPlain,
       "at least the best reader's",
       Check::RatioAtLeast,
       1},
      {"OCR process on one page",
       {"OcrProcessOnePage"},
       {{"Baseline_PeerProcessOnePage"}},
       kMsTime,
       "information",
       Check::Information,
       0},
  };
  return table;
}

/// The console's output, with every run kept for the table.
class SummaryReporter final : public benchmark::ConsoleReporter {
 public:
  // Colour is used only when standard output is a terminal, so output sent to a file or pipe
  // carries no escape codes.
  SummaryReporter() : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_Color : OO_None) {}

  // The base class prints first, so the usual console output still appears as each benchmark ends;
  // the loop then only stores runs.
  void ReportRuns(const std::vector<Run>& reports) override {
    ConsoleReporter::ReportRuns(reports);
    for (const Run& run : reports) {
      // With repetitions, a benchmark's median stands for it; else its last run.
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
      // The key is the function name without arguments, so runs that differ only in their
      // arguments share one entry. A new entry starts as a default `Run`, which counts as an
      // iteration run and is therefore replaced at once.
      Run& kept = m_runs[run.run_name.function_name];
      // An iteration run never replaces a stored median. With three repetitions, each run
      // overwrites the one before, then the median overwrites the third and stays, while mean and
      // deviation were skipped above.
      if (run.run_type == Run::RT_Aggregate || kept.run_type != Run::RT_Aggregate) kept = run;
    }
  }

  /// The value of `quantity`, or none when its benchmark did not run, failed or has no such counter; `why`
  /// then says which.
  std::optional<double> value(const Quantity& quantity, std::string& why) const {
    // A successful lookup leaves `why` untouched, so a reason noted earlier by the caller survives
    // it.
    const auto found = m_runs.find(quantity.benchmark);
    if (found == m_runs.end()) {
      why = "not run";
      return std::nullopt;
    }
    const Run& run = found->second;
    // A failed run is still stored, so its own message can be given instead of "not run".
    if (run.error_occurred) {
      why = run.error_message;
      return std::nullopt;
    }
    // The adjusted time is in the unit the benchmark chose, and dividing by that unit's multiplier
    // brings it back to seconds. A run of 2.5 ms gives 2.5 / 1000 = 0.0025, which `kMsTime` later
    // prints as "2.5 ms".
    if (!quantity.counter) return run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
    const auto counter = run.counters.find(quantity.counter);
    if (counter == run.counters.end()) {
      // A peer's counters are missing when the peer could not run; its label says why.
      why = run.report_label.empty() ? std::string("no ") + quantity.counter : run.report_label;
      return std::nullopt;
    }
    return counter->second.value;
  }

 private:
  // One run per benchmark, filled by `ReportRuns` while the benchmarks run and read by `value`
  // once they have ended.
  std::map<std::string, Run> m_runs;
};

// Formats a raw value in its unit; a missing value becomes a dash, so that it cannot be mistaken
// for a measured zero.
std::string printed(std::optional<double> value, const Unit& unit) {
  if (!value) return "-";
  char text[64];
  const double shown = *value * unit.scale;
  // Non-zero values below 10 in size keep three significant digits, and the rest are rounded to
  // whole numbers: 0.0042 s in `kMsTime` prints as "4.2 ms", 0.0126 s as "13 ms", and zero as a
  // plain 0.
  std::snprintf(text, sizeof text, shown != 0 && std::abs(shown) < 10 ? "%.3g%s" : "%.0f%s", shown,
                unit.suffix);
  return text;
}

// Looks up each figure's values among the stored runs, works out ratio and verdict, and prints one
// row. It has to run after the benchmarks, since a figure without a stored run shows only dashes
// and a reason.
void printSummary(const SummaryReporter& runs) {
  // The column widths here are repeated in the row format below; change both together to keep the
  // table aligned.
  std::printf("\n%-44s %14s %14s %7s  %-28s %s\n", "figure", "ours", "baseline", "ratio", "target", "met");
  for (const Figure& figure : figures()) {
    std::string why;
    const std::optional<double> ours = runs.value(figure.ours, why);
    std::optional<double> baseline;
    for (const Quantity& quantity : figure.baselines) {
      std::string baselineWhy;
      const std::optional<double> one = runs.value(quantity, baselineWhy);
      // Keeps the largest baseline found. Scores of 0.91 and 0.95 give 0.95, and if one of the two
      // is missing the other still serves.
      if (one && (!baseline || *one > *baseline)) baseline = one;
      // The first reason found is kept, with a problem in our own value coming before one in a
      // baseline.
      if (!one && why.empty()) why = baselineWhy;
    }
    std::optional<double> ratio;
    // A paired ratio takes precedence and has no fallback: if its counter is missing, the ratio
    // stays empty even when ours and the baseline are both known. The division is skipped for a
    // zero baseline, such as a peer that made no allocations.
    if (figure.pairedRatio.benchmark)
      ratio = runs.value(figure.pairedRatio, why);
    else if (ours && baseline && *baseline != 0)
      ratio = *ours / *baseline;
    // Stays a dash when the value needed for the check is missing, which sets "could not be
    // judged" apart from "NO".
    const char* met = "-";
    const auto verdict = [](bool holds) { return holds ? "yes" : "NO"; };
    switch (figure.check) {
      case Check::RatioAtMost:
        if (ratio) met = verdict(*ratio <= figure.limit);
        break;
      case Check::RatioAtLeast:
        if (ratio) met = verdict(*ratio >= figure.limit);
        break;
      case Check::OursBelow:
        // Compares the scaled value before rounding: 999.7 ns prints as "1000 ns" but still counts
        // as below 1000.
        if (ours) met = verdict(*ours * figure.unit.scale < figure.limit);
        break;
      case Check::Information:
        met = "";
        break;
    }
    char ratioText[32] = "-";
    if (ratio) std::snprintf(ratioText, sizeof ratioText, "%.3g", *ratio);
    std::printf("%-44s %14s %14s %7s  %-28s %s", figure.what, printed(ours, figure.unit).c_str(),
                printed(baseline, figure.unit).c_str(), ratioText, figure.target, met);
    // The reason is added only when ours or the whole baseline is missing. A row that lists no
    // baselines does not count as lacking one, and neither does a row where one of two peers gave
    // a value.
    if ((!ours || (!baseline && !figure.baselines.empty())) && !why.empty())
      std::printf("  (%s)", why.c_str());
    std::printf("\n");
  }
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  // Takes the library's own flags out of `argc` and `argv`, so whatever is left afterwards is
  // unknown and ends the program with status 1 before anything runs.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  SummaryReporter reporter;
  // If a filter selects only some benchmarks, the figures of the others are still listed, marked
  // "not run".
  benchmark::RunSpecifiedBenchmarks(&reporter);
  printSummary(reporter);
  benchmark::Shutdown();
  // The status does not depend on the table: a target marked "NO" still ends with 0, so a script
  // has to read the output to notice it.
  return 0;
}
