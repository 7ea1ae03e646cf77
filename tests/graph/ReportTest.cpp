#include <new>
#include <thread>

#include <gtest/gtest.h>

#include "graph/NewHandler.h"
#include "graph/Report.h"
#include "support/TestSupport.h"

namespace vindral {
namespace {

TEST(ErrorMsg, HoldsTheFirstTextOfAtMost511Characters) {
  ErrorMsg holder;
  const std::string longest(511, 'x');
  EXPECT_TRUE(holder.set("%s", longest));
  EXPECT_EQ(holder.length(), 511u);
  EXPECT_FALSE(holder.set("second"));
  EXPECT_STREQ(holder.text(), longest.c_str());

  holder.clear();
  EXPECT_FALSE(holder.set("%s", std::string(512, 'y')));  // never cut: the holder stays free
  EXPECT_FALSE(holder.held());
  EXPECT_FALSE(holder.set("%s", std::string()));
  EXPECT_TRUE(holder.set("code %d of %s", 7, std::string("node")));
  EXPECT_STREQ(holder.text(), "code 7 of node");
}

TEST(FormatMessage, WritesAFormatWithoutArgumentsVerbatim) {
  char text[32];
  EXPECT_EQ(formatMessage(text, sizeof text, "100% done %s"), 12);
  EXPECT_STREQ(text, "100% done %s");
  EXPECT_EQ(formatMessage(text, sizeof text, "%d%%", 5), 2);
  EXPECT_STREQ(text, "5%");
  EXPECT_EQ(formatMessage(text, 4, "abcdef"), 6);  // the length it needs; the text is cut and terminated
  EXPECT_STREQ(text, "abc");
}

struct Reporter {
  int failAt() const { return report(nullptr, "ResizeNode", 8, "Resize node inputNames size < 1!"); }
};

int reportFromAFreeFunction(ErrorMsg* holder) {
  return report(holder, nullptr, 5, "value %d is %s", 3, std::string("odd"));
}

TEST(Report, LogsWithTheQualifiedFunctionAndHoldsTheSameText) {
  const test::CapturedLog log;
  EXPECT_EQ(Reporter().failAt(), 8);
  ErrorMsg holder;
  EXPECT_EQ(reportFromAFreeFunction(&holder), 5);
  const auto entries = log.entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].function, "vindral::ResizeNode::failAt");
  EXPECT_EQ(entries[0].text, "Resize node inputNames size < 1!");
  EXPECT_EQ(entries[0].level, LogLevel_Error);
  EXPECT_EQ(entries[1].function, "vindral::reportFromAFreeFunction");
  EXPECT_EQ(entries[1].text, "value 3 is odd");
  EXPECT_STREQ(holder.text(), "value 3 is odd");
}

TEST(Report, WithoutALogObjectTextsAreStillHeld) {
  ASSERT_EQ(*getLogger(), nullptr);
  ErrorMsg holder;
  EXPECT_EQ(report(&holder, "Graph", 1, "create node failed!"), 1);
  EXPECT_STREQ(holder.text(), "create node failed!");
}

void hostHandler() {
  throw std::bad_alloc();
}

TEST(NoNewHandlerScope, RestoresTheHostsHandlerAfterTheLastOfManyThreads) {
  std::set_new_handler(hostHandler);
  std::vector<std::thread> threads;
  std::atomic<bool> sawHandler{false};
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 2000; ++i) {
        const NoNewHandlerScope scope;
        if (std::get_new_handler() != nullptr) sawHandler = true;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_FALSE(sawHandler);
  EXPECT_EQ(std::get_new_handler(), &hostHandler);
  std::set_new_handler(nullptr);
}

}  // namespace
}  // namespace vindral
