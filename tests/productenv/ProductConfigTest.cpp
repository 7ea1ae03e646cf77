#include <gtest/gtest.h>

#include <climits>
#include <thread>
#include <vector>

#include "ProductEnvTestSupport.h"
#include "productenv/ProductConfig.h"

namespace vindral {
namespace {

using test::TempDir;

// A key line of an enciphered section: name and value both enciphered.
std::string entry(const std::string& key, const std::string& value) {
  return encipherName(key) + " = " + encipherName(value) + "\n";
}

// The 513 bytes that end an honoured oem.ini.
std::string trailer(char digit = 'F') {
  std::string text(513, 'A');
  text.front() = ';';
  text.back() = digit;
  return text;
}

// An installation with its two configuration files, and the registry and setup values of its creation.
struct Installation {
  TempDir dir;
  std::optional<std::u16string> registrySwitch;
  std::u16string buildId = u"B-100";
  std::u16string version = u"6.0.1.2";

  void oem(const std::string& text) const { dir.write("cfgs/oem.ini", text); }
  void product(const std::string& text) const { dir.write("cfgs/product.dat", text); }
  std::unique_ptr<ZProductConfig> create() const {
    return ZProductConfig::create({dir.wide(), [this] { return registrySwitch; }, [this] { return buildId; },
                                   [this] { return version; }});
  }
};

TEST(ProductConfig, AnswersOnceAndKeepsTheAnswer) {
  Installation install;
  install.product("[Support]\n" + entry("WriteLog", "TRUE") + entry("Level", "3"));
  const auto config = install.create();
  EXPECT_EQ(config->getValue(u"Support/Level"), u"3");
  EXPECT_TRUE(config->getBool(u"Support/WriteLog"));
  EXPECT_EQ(config->getValue(u"NoSlash"), u"");
  EXPECT_EQ(config->getValue(u"SUPPORT/Level"), u"3") << "section names are in any letter case";
  EXPECT_EQ(config->getValue(u"Support/level"), u"") << "an enciphered key name is not";

  install.product("[Support]\n" + entry("Level", "4") + entry("Later", "new"));
  EXPECT_EQ(config->getValue(u"Support/Level"), u"3") << "a name is read from the files once";
  EXPECT_EQ(config->getValue(u"Support/Later"), u"new");
}

TEST(ProductConfig, ReadsBooleansAsTheWordTrueOnly) {
  Installation install;
  install.product("[S]\n" + entry("a", "true") + entry("b", "True") + entry("c", "1") + entry("d", "yes"));
  const auto config = install.create();
  const std::pair<std::u16string, bool> cases[] = {
      {u"S/a", true}, {u"S/b", true}, {u"S/c", false}, {u"S/d", false}, {u"S/missing", false}};
  for (const auto& [name, expected] : cases) EXPECT_EQ(config->getBool(name), expected) << test::narrow(name);
}

TEST(ProductConfig, PrefersOemInisLowerCasedNameThenItsGivenNameThenProductDat) {
  Installation install;  // no VersionID: oem.ini is honoured
  install.product("[Paths]\n" + entry("LogDir", "product") + entry("Other", "product other") +
                  entry("keep", "\"quoted\"") + "Plain = not enciphered\n");
  install.oem("[Paths]\n" + entry("logdir", "oem lower") + entry("LogDir", "oem given") +
              entry("Only", "oem only") + entry("Quoted", "\"quoted\"") + entry("One", "\""));
  const auto config = install.create();
  ASSERT_FALSE(config->ignoresOemIni());
  EXPECT_EQ(config->getValue(u"Paths/LogDir"), u"oem lower");
  EXPECT_EQ(config->getValue(u"Paths/Only"), u"oem only");
  EXPECT_EQ(config->getValue(u"Paths/Other"), u"product other");
  EXPECT_EQ(config->getValue(u"Paths/Quoted"), u"quoted") << "outer quotes go from oem.ini's values";
  EXPECT_EQ(config->getValue(u"Paths/keep"), u"\"quoted\"") << "and stay in product.dat's";
  EXPECT_EQ(config->getValue(u"Paths/One"), u"\"");
  EXPECT_EQ(config->getValue(u"Paths/Plain"), u"") << "a plain value in an enciphered section";
}

TEST(ProductConfig, LooksProductDatUpUnderTheGivenNameOnly) {
  Installation install;
  install.product("[Paths]\n" + entry("cachedir", "lower only"));
  const auto config = install.create();
  EXPECT_EQ(config->getValue(u"Paths/CacheDir"), u"");
  EXPECT_EQ(config->getValue(u"Paths/cachedir"), u"lower only");
}

TEST(ProductConfig, ReadsTheFeatureSectionPlainFromAnHonouredOemIni) {
  Installation install;
  install.oem("[feature]\nScan = plain value\nLong = " + std::string(3000, 'x') + "\n");
  install.product("[feature]\n" + entry("Scan", "from product") + entry("Missing", "from product"));
  auto config = install.create();
  EXPECT_EQ(config->getValue(u"feature/Scan"), u"plain value");
  EXPECT_EQ(config->getValue(u"feature/Missing"), u"") << "product.dat is not read for plain sections";
  EXPECT_EQ(config->getValue(u"feature/Long"), std::u16string(2047, u'x'));
  EXPECT_EQ(config->getValue(u"Feature/Missing"), u"from product") << "the plain set is case-sensitive";

  // Ignored (VersionID 1 and no trailer), the same names come enciphered from product.dat.
  install.product("[Product]\n" + entry("VersionID", "1") + "[feature]\n" + entry("Scan", "from product"));
  config = install.create();
  ASSERT_TRUE(config->ignoresOemIni());
  EXPECT_EQ(config->getValue(u"feature/Scan"), u"from product");
}

struct AcceptanceCase {
  const char* what;
  std::string versionId;  // empty: none
  std::string flags;      // enciphered Support lines
  std::optional<std::u16string> registrySwitch;
  std::u16string buildId;
  std::string oemTail;  // after oem.ini's own lines
  bool ignored;
};

TEST(ProductConfig, HonoursOemIniByEditionRegistryAndTrailer) {
  const std::string flag = entry("TarvoPlusVersion", "true");
  const std::string education = entry("EducationVersion", "TRUE");
  const AcceptanceCase cases[] = {
      {"edition 1 with a valid trailer", "1", "", std::nullopt, u"B-100", trailer(), false},
      {"a lower-case digit in the trailer", "1", "", std::nullopt, u"B-100", trailer('f'), true},
      {"no trailer", "1", "", std::nullopt, u"B-100", "", true},
      {"edition 2", "2", "", std::nullopt, u"B-100", "", false},
      {"no edition", "", "", std::nullopt, u"B-100", "", false},
      {"an edition that is no number", "one", "", std::nullopt, u"B-100", "", false},
      {"an edition beyond 32 bits", "4294967297", "", std::nullopt, u"B-100", "", false},
      {"an edition of 1 with blanks, sign and text", " +1 build", "", std::nullopt, u"B-100", "", true},
      {"the plus edition", "1", flag, std::nullopt, u"B-100", "", false},
      {"the education edition", "1", education, std::nullopt, u"B-100", "", false},
      {"the registry names the build", "1", "", u"B-100", u"B-100", trailer(), true},
      {"the registry names the version", "1", "", u"6.0.1.2", u"B-100", trailer(), true},
      {"empty registry value and no build id", "1", "", u"", u"", trailer(), true},
      {"the registry names another build", "1", "", u"B-99", u"B-100", trailer(), false},
  };
  for (const AcceptanceCase& c : cases) {
    Installation install;
    install.registrySwitch = c.registrySwitch;
    install.buildId = c.buildId;
    // The edition may stand in oem.ini itself: the decision reads it before deciding.
    install.oem("[Support]\n" + c.flags + "[Paths]\n" + entry("Dir", "from oem") + c.oemTail);
    install.product("[Product]\n" + (c.versionId.empty() ? "" : entry("VersionID", c.versionId)) +
                    "[Paths]\n" + entry("Dir", "from product"));
    const auto config = install.create();
    EXPECT_EQ(config->ignoresOemIni(), c.ignored) << c.what;
    EXPECT_EQ(config->getValue(u"Paths/Dir"), c.ignored ? u"from product" : u"from oem") << c.what;
  }
}

TEST(ProductConfig, TestsTheTrailerForItsFormOnly) {
  TempDir dir;
  const struct {
    std::string content;
    bool refused;
  } cases[] = {
      {trailer(), false},
      {"[S]\nk=v\n" + trailer(), false},
      {std::string(512, 'A'), true},
      {"x" + std::string(512, 'A'), true},
      {trailer() + "\n", true},  // a line end after the digits is one of the last 513 bytes
  };
  for (const auto& c : cases)
    EXPECT_EQ(ZProductConfig::oemTrailerRefuses(dir.write("oem.ini", c.content).u16string()), c.refused)
        << c.content.size();
  EXPECT_FALSE(ZProductConfig::oemTrailerRefuses(dir.wide() + u"/missing.ini"));
}

TEST(ProductConfig, ReadsNothingWithoutAnInstallation) {
  const auto config = ZProductConfig::create({u"", {}, {}, {}});
  EXPECT_FALSE(config->ignoresOemIni());
  std::u16string value;
  bool fromOemIni = false;
  EXPECT_TRUE(config->readValue(u"Support", u"WriteLog", value, fromOemIni));
  EXPECT_EQ(value, u"");
  EXPECT_EQ(config->getValue(u"Support/WriteLog"), u"");
}

TEST(ProductConfig, ServesConcurrentFirstQuestions) {
  Installation install;
  std::string lines = "[S]\n";
  for (int i = 0; i < 20; ++i)
    lines += entry(std::string("k").append(std::to_string(i)), std::string("v").append(std::to_string(i)));
  install.product(lines);
  const auto config = install.create();
  std::vector<std::thread> threads;
  std::vector<int> wrong(8, 0);
  for (size_t t = 0; t < wrong.size(); ++t)
    threads.emplace_back([&, t] {
      for (int i = 19; i >= 0; --i) {
        const std::u16string n = platform::utf8ToUtf16(std::to_string(i));
        if (config->getValue(std::u16string(u"S/k").append(n)) != std::u16string(u"v").append(n)) ++wrong[t];
      }
    });
  for (std::thread& thread : threads) thread.join();
  for (const int w : wrong) EXPECT_EQ(w, 0);
}

TEST(ProductConfig, IsMadeOnceForConcurrentFirstCallers) {
  const test::ScopedEnv config("XDG_CONFIG_HOME", "/nonexistent");
  std::vector<ZProductConfig*> seen(8, nullptr);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < seen.size(); ++t)
    threads.emplace_back([&seen, t] { seen[t] = &ZProductConfig::instance(); });
  for (std::thread& thread : threads) thread.join();
  for (ZProductConfig* object : seen) EXPECT_EQ(object, seen[0]);
  EXPECT_FALSE(ZProductConfig::getSupportFlag(u"WriteLog")) << "no installation, no settings";
}

TEST(ParseDecimal, TakesLeadingDigitsWithinThirtyTwoBits) {
  const std::pair<std::u16string, std::optional<int32_t>> cases[] = {
      {u"1", 1},
      {u"  -12abc", -12},
      {u"+7", 7},
      {u"2147483647", 2147483647},
      {u"-2147483648", INT32_MIN},
      {u"2147483648", std::nullopt},
      {u"abc", std::nullopt},
      {u"", std::nullopt},
      {u"-", std::nullopt},
      {u"99999999999999999999", std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(parseDecimal(text), expected) << test::narrow(text);
}

}  // namespace
}  // namespace vindral
