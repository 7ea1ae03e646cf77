// The system appender's tests: they put a POSIX pipe in the place of standard error.
#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AppenderTestSupport.h"
#include "log/LogAppender.h"
#include "log/LogRecord.h"

namespace vindral {
namespace {

using test::Block;
using test::RecordingAppender;

/// Captures what this process writes to standard error while it lives.
class CapturedStderr {
 public:
  CapturedStderr() {
    EXPECT_EQ(::pipe2(m_pipe, O_CLOEXEC | O_NONBLOCK), 0);
    m_saved = ::dup(STDERR_FILENO);
    ::dup2(m_pipe[1], STDERR_FILENO);
  }
  ~CapturedStderr() {
    restore();
    ::close(m_pipe[0]);
  }
  std::string text() {
    restore();
    std::string out;
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(m_pipe[0], buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(got));
    return out;
  }

 private:
  void restore() {
    if (m_saved < 0) return;
    ::dup2(m_saved, STDERR_FILENO);
    ::close(m_saved);
    ::close(m_pipe[1]);
    m_saved = -1;
  }
  int m_pipe[2] = {-1, -1};
  int m_saved = -1;
};

TEST(QelLogSystemAppender, ShowsPlainTextFirstAndTheChainAnswersWithItsLast) {
  CapturedStderr output;
  auto system = std::make_unique<QelLogSystemAppender>();
  auto* last = new RecordingAppender(QelAppend_Failed);
  system->setNext(std::unique_ptr<QelLogAppender>(last));
  std::vector<unsigned char> block(2048);
  QelRecordWriter writer{block.data(), 0, block.size()};
  unsigned char* record = formatRecord(writer, 1, "", 0, "fn", "mod", "caf\xc3\xa9 %d", 7);
  EXPECT_EQ(system->append(record), QelAppend_Failed);
  ASSERT_EQ(last->texts().size(), 1u);
  const std::string text = output.text();
  EXPECT_EQ(text, last->texts()[0] + "\n");
  EXPECT_NE(text.find("fn\tmod\tcaf\xc3\xa9 7\n"), std::string::npos);

  QelLogSystemAppender alone;
  scrambleRecord(record);
  EXPECT_EQ(alone.append(record), QelAppend_BadRecord);
  alone.close();
  EXPECT_EQ(alone.append(record), QelAppend_Disabled);
}

TEST(QelLogSystemAppender, NeverBlocksOnAFullPipeNorFailsTheHostOnOneNobodyReads) {
  for (const bool readerGone : {false, true}) {
    int pipe[2];
    ASSERT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
    if (readerGone) ::close(pipe[0]);
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(pipe[1], STDERR_FILENO);
    QelLogSystemAppender system;
    Block record(1000, 'x');
    // Far more than any pipe holds; nobody reads, and every call returns (without a broken-pipe signal).
    for (int i = 0; i < 2000; ++i) system.append(record.data());
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    if (!readerGone) ::close(pipe[0]);
    ::close(pipe[1]);
  }
}

}  // namespace
}  // namespace vindral
