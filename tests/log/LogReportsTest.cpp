#include <string>

#include <gtest/gtest.h>

#include "log/LogPlace.h"
#include "log/LogReports.h"
#include "platform/module.h"
#include "platform/text.h"
#include "support/TestSupport.h"
#include "support/TestSystem.h"

namespace vindral {
namespace {

/// Loads the stand-in telemetry module beside the test binary while it lives.
class StandInTelemetry {
 public:
  StandInTelemetry() {
    const std::u16string own = platform::ownModulePath();
    const std::u16string folder = own.substr(0, own.find_last_of(u"/\\"));
    m_module = platform::Module::load(folder + u"/" + platform::utf8ToUtf16(test::moduleFile("zoravoz")));
    EXPECT_TRUE(m_module);
    if (m_module) m_take = reinterpret_cast<const char* (*)()>(m_module.symbol("standInTelemetryTake"));
  }
  std::string take() { return m_take ? m_take() : ""; }

 private:
  platform::Module m_module;
  const char* (*m_take)() = nullptr;
};

struct Place {
  explicit Place(const std::string& settings) {
    dir.write("log/config", settings);
    place = std::make_unique<QelLogPlace>(
        QelLogPlace::Inputs{(dir.path() / "log").u16string(), u"scan", u"p", u"1"});
  }
  test::TempDir dir;
  std::unique_ptr<QelLogPlace> place;
};

TEST(Telemetry, EventsGoOutInKeyOrderWithTheSamplingValueLast) {
  StandInTelemetry telemetry;
  const QelPostEventFunction post = findTelemetry();
  ASSERT_NE(post, nullptr);

  Place defaults("");
  EXPECT_TRUE(reportIndexScan(*defaults.place, {500000, 1200, 4096, 7, 3, 4, 2, 1, 9}, post));
  EXPECT_EQ(
      telemetry.take(),
      "public_qellog_index 10 0 0 1000: diskfree=1200 disksize=500000 newcount=7 newsize=4096 sp=9 tmp=2 "
      "total=3 unknown=1 unzip=4 pb=1000\n");

  Place sampled("report=25\n");
  EXPECT_TRUE(reportError(*sampled.place, u"", kReportNoBlock, 1100, post));
  EXPECT_TRUE(reportClean(*sampled.place, 10, 2, 300, 174, 76, 76, post));
  EXPECT_EQ(telemetry.take(),
            "public_qellog_error 4 0 0 25: code=1100 err=5 name= pb=25\n"
            "public_qellog_clean 7 0 0 25: cleancount=76 cleansize=76 diskfree=2 disksize=10 totalcount=174 "
            "totalsize=300 pb=25\n");

  Place off("report=0\n");
  EXPECT_FALSE(reportError(*off.place, u"n", kReportCompressionFailed, 0, post));
  EXPECT_FALSE(postEventTo(nullptr, u"e", {{u"k", u"v"}}, 1000));
  EXPECT_EQ(telemetry.take(), "");
}

}  // namespace
}  // namespace vindral
