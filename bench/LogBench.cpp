// The cost of a logging call on the calling thread: with logging off (the gate only), with it on (format into
// a pool block and wake the writer), and the same message through snprintf into a buffer as the baseline.
// Allocations on the calling thread are counted per call.
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include "Allocations.h"
#include "graph/Logging.h"
#include "log/LogPlace.h"
#include "log/QelLog.h"

namespace {

using vindral::LogLevel_Error;

void logCall() {
  vindral::logMessage(vindral::getLogger(), LogLevel_Error, "", 0, "vindral::ResizeNode::forwrad",
                      vindral::kModuleName, "Resize node input %d of %s failed!", 3, std::string("image"));
}

void loggingOff(benchmark::State& state) {
  // No product configuration here: the process's log object is switched off.
  for (auto _ : state) logCall();
}

/// A log object over a folder of its own, behind the front end, as the process's is with logging on: the
/// fixed flags, a writer thread over mapped log files.
class BenchTarget final : public vindral::LogTarget {
 public:
  explicit BenchTarget(vindral::QelLogPlace& place) : m_log(place) {}
  bool shouldLog(int level) const noexcept override { return level <= m_log.effectiveLevel(); }
  void write(const vindral::LogRecord& r) noexcept override {
    m_log.log(r.level, r.sourceFile, r.line, r.function, r.module, r.text);
  }
  vindral::QelLog& log() { return m_log; }

 private:
  vindral::QelLog m_log;
};

void loggingOn(benchmark::State& state) {
  const auto folder =
      std::filesystem::temp_directory_path() / ("vindral-logbench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  {
    vindral::QelLogPlace place({folder.u16string(), u"bench", u"bench", u"1"});
    BenchTarget target(place);
    vindral::LogTarget* const previous = *vindral::getLogger();
    *vindral::getLogger() = &target;
    logCall();  // the first call builds the chain and starts the writer
    target.log().flush(std::chrono::seconds(5));
    const size_t before = threadAllocations();
    long calls = 0;
    for (auto _ : state) {
      logCall();
      // Keep the pool from running dry between batches, outside the timed part only when it nears the end.
      if (++calls % 64 == 0) {
        state.PauseTiming();
        target.log().flush(std::chrono::seconds(5));
        state.ResumeTiming();
      }
    }
    state.counters["allocs_per_call"] =
        static_cast<double>(threadAllocations() - before) / static_cast<double>(calls);
    *vindral::getLogger() = previous;
  }  // the log object, its writer and its cleaners are gone before their folder goes
  std::filesystem::remove_all(folder);
}

void baselineSnprintf(benchmark::State& state) {
  char buffer[2048];
  const std::string name = "image";
  for (auto _ : state) {
    std::snprintf(buffer, sizeof buffer, "Resize node input %d of %s failed!", 3, name.c_str());
    benchmark::DoNotOptimize(buffer);
  }
}

}  // namespace

BENCHMARK(loggingOff);
BENCHMARK(loggingOn);
BENCHMARK(baselineSnprintf);
