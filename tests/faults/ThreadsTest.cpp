// Graphs on many threads at once, each thread with graphs of its own, give what one thread alone gets; and
// records logged from many threads while graphs are made and destroyed all arrive. Built for the thread
// sanitiser too.
#include <cstdio>
#include <filesystem>
#include <latch>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core/utility.hpp>

#include "Pipelines.h"
#include "QlogReader.h"
#include "log/LogTestSupport.h"
#include "log/QelLog.h"
#include "support/TestSupport.h"

namespace vindral {
namespace {

using test::Outputs;
using test::Pipeline;

constexpr int kThreads = 8;

#ifdef VINDRAL_THREAD_SANITIZER
// The thread sanitiser cannot see how OpenCV's pool hands a loop's stripes to its workers, so a race in the
// body of one of the library's parallel loops would pass for the pool's. Here those loops run on the calling
// thread, where the sanitiser sees every access; only the inference runtime's own work stays on the pool.
const bool kSerialLoops = (cv::setNumThreads(0), true);
#endif

/// The outputs of `runs` runs of one graph made on this thread; a failed step leaves empty outputs.
std::vector<Outputs> runGraph(const Pipeline& pipeline, int runs) {
  std::vector<Outputs> results(static_cast<size_t>(runs));
  GraphInterface* graph = nullptr;
  if (pipeline.create(&graph) != 0) return results;
  for (Outputs& outputs : results)
    if (test::runOnce(*graph, pipeline, outputs) != 0) outputs.clear();
  destroyGraph(&graph);
  return results;
}

/// Every thread's runs, the threads started together, each with a graph of its own.
std::vector<std::vector<Outputs>> runOnThreads(const Pipeline& pipeline, int runs) {
  std::vector<std::vector<Outputs>> results(kThreads);
  std::latch start(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      results[static_cast<size_t>(t)] = runGraph(pipeline, runs);
    });
  for (std::thread& thread : threads) thread.join();
  return results;
}

/// Runs the graph on one thread, then on eight at once: every run's outputs equal the first one's.
void expectTheResultsOfOneThread(const Pipeline& pipeline, int runs) {
  const std::vector<Outputs> alone = runGraph(pipeline, 1);
  ASSERT_EQ(alone[0].size(), pipeline.outputs.size()) << "one thread alone cannot run the graph";
  const auto results = runOnThreads(pipeline, runs);
  for (size_t t = 0; t < results.size(); ++t)
    for (size_t r = 0; r < results[t].size(); ++r)
      EXPECT_TRUE(results[t][r] == alone[0]) << "thread " << t << ", run " << r;
}

TEST(Threads, EightModelFreeGraphsGiveTheResultsOfOne) {
  expectTheResultsOfOneThread(test::modelFreePipeline(), 20);
  expectTheResultsOfOneThread(test::lineGraph(), 20);
}

TEST(Threads, EightOcrLineGraphsOnOpenvinoGiveTheResultsOfOne) {
#if defined(__SANITIZE_ADDRESS__)
  // On two cores, about one run in fifteen ends in a fault inside the address sanitiser's own store of
  // allocation stacks, reached from the runtime's uninstrumented plugin threads; the release build, the
  // thread sanitiser's and the Windows build run it.
  GTEST_SKIP() << "the address sanitiser's runtime faults under the inference runtime's threads";
#endif
  const std::filesystem::path models = VINDRAL_OCR_MODELS;
  if (!std::filesystem::exists(models / "recognition.xml")) GTEST_SKIP() << "no OCR models in " << models;
  Pipeline pipeline = test::lineGraph();
  pipeline.folders.push_back(models.u16string());
  pipeline.config =
      (std::filesystem::path(VINDRAL_SOURCE_DIR) / "tests/ocr/configs/line-openvino.json").u16string();
  pipeline.outputs = {"text", "direction", "scores"};
  expectTheResultsOfOneThread(pipeline, 2);
}

/// Hands the library's records to a log object of the test's own while it lives. Set and put back while
/// no other thread logs.
class LogInto final : public LogTarget {
 public:
  explicit LogInto(QelLog& log) : m_log(log), m_previous(*getLogger()) { *getLogger() = this; }
  ~LogInto() { *getLogger() = m_previous; }
  LogInto(const LogInto&) = delete;
  LogInto& operator=(const LogInto&) = delete;
  bool shouldLog(int) const noexcept override { return true; }
  void write(const LogRecord& record) noexcept override {
    m_log.log(record.level, record.sourceFile, record.line, record.function, record.module, record.text);
  }

 private:
  QelLog& m_log;
  LogTarget* m_previous;
};

/// The messages of every record in the folder's log files, in file and record order.
std::vector<std::string> loggedMessages(const test::LogFolder& folder) {
  std::vector<std::string> messages;
  for (const std::filesystem::path& file : folder.files())
    for (const qlog::Record& record : qlog::readFile(file).records)
      messages.push_back(qlog::fields(record.text).back());
  return messages;
}

TEST(Threads, RecordsFromEightThreadsAllArriveWhileGraphsAreMadeAndDestroyed) {
  test::LogFolder folder;
  QelLog log(*folder.place);
  const LogInto into(log);
  const Pipeline good = test::modelFreePipeline();
  Pipeline missing = good;
  missing.config += u".missing";
  const std::vector<Outputs> alone = runGraph(good, 1);
  ASSERT_FALSE(alone[0].empty());
  // What one failing creation logs, counted on this thread alone.
  GraphInterface* graph = nullptr;
  ASSERT_NE(missing.create(&graph), 0);
  ASSERT_TRUE(log.flush(std::chrono::seconds(30)));
  const size_t perFailure = loggedMessages(folder).size();
  ASSERT_GT(perFailure, 0u);

  constexpr int kRecords = 100;
  constexpr int kCycles = 5;
  std::vector<std::vector<Outputs>> results(kThreads);
  std::latch start(std::ptrdiff_t{2} * kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      for (int i = 0; i < kRecords; ++i)
        logMessage(getLogger(), LogLevel_Error, "", 0, "threads", "test", "thread %d record %d", t, i);
    });
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      for (int cycle = 0; cycle < kCycles; ++cycle) {
        GraphInterface* failed = nullptr;
        EXPECT_EQ(missing.create(&failed), Result_CreateFailed);
        const std::vector<Outputs> made = runGraph(good, 1);
        results[static_cast<size_t>(t)].push_back(made[0]);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  ASSERT_TRUE(log.flush(std::chrono::seconds(30)));

  for (size_t t = 0; t < results.size(); ++t)
    for (const Outputs& outputs : results[t]) EXPECT_TRUE(outputs == alone[0]) << "thread " << t;
  std::map<int, int> next;  // per thread the record expected next
  size_t others = 0;
  for (const std::string& message : loggedMessages(folder)) {
    int t = -1, i = -1;
    if (std::sscanf(message.c_str(), "thread %d record %d", &t, &i) != 2) {
      ++others;
      continue;
    }
    EXPECT_EQ(i, next[t]) << "thread " << t;
    next[t] = i + 1;
  }
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(next[t], kRecords) << "thread " << t;
  EXPECT_EQ(others, perFailure * (1 + kThreads * kCycles));
}

}  // namespace
}  // namespace vindral
