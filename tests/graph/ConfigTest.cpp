/*
 * Holds node parameters and configuration parsing to their contract, with values given as JSON
 * text. The parameter tests build a NodeParams in memory and ask its typed getters; the parsing
 * tests write a file into a temporary folder and read it back into a map. Several checks look at
 * the caller's variable as well as the returned bool, because a refused value must leave that
 * variable as it was.
 */
#include <gtest/gtest.h>

#include "graph/Config.h"
#include "support/TestSupport.h"

namespace vindral {
namespace {

// Wrapping the value in an array and taking element 0 lets a bare scalar such as 3 or null be
// parsed. The value enters as a default; with no required keys, the empty merge overrides nothing
// and misses nothing.
NodeParams paramsWith(const std::string& key, const std::string& json) {
  NodeParams params({{key, test::jsonFrom("[" + json + "]")[0]}}, {});
  params.merge({});
  return params;
}

struct IntCase {
  std::string json;
  bool accepted;
  int value;
};

TEST(NodeParams, GetIntAcceptsExactly32BitIntegralNumbers) {
  // What counts is the value, not its spelling: 3.0 is an integer, 3.5 is not. The lowest int is
  // written as -2147483647 - 1 because the literal 2147483648 does not fit a 32-bit int.
  const IntCase cases[] = {
      {"3", true, 3},
      {"3.0", true, 3},
      {"-7", true, -7},
      {"2147483647", true, 2147483647},
      {"-2147483648", true, -2147483647 - 1},
      {"3.5", false, 0},
      {"2147483648", false, 0},
      {"-2147483649", false, 0},
      {"1e10", false, 0},
      {"\"3\"", false, 0},
      {"true", false, 0},
      {"null", false, 0},
      {"[3]", false, 0},
  };
  for (const IntCase& c : cases) {
    // 99 is the value of no case, so a getter that writes before it refuses is caught.
    int value = 99;
    EXPECT_EQ(paramsWith("k", c.json).getInt("k", value), c.accepted) << c.json;
    EXPECT_EQ(value, c.accepted ? c.value : 99) << c.json;
  }
}

TEST(NodeParams, TypedGettersAcceptOnlyTheirJsonKinds) {
  bool flag = false;
  EXPECT_TRUE(paramsWith("k", "true").getBool("k", flag));
  EXPECT_TRUE(flag);
  EXPECT_FALSE(paramsWith("k", "1").getBool("k", flag));
  EXPECT_FALSE(paramsWith("k", "\"true\"").getBool("k", flag));
  std::string text = "kept";
  EXPECT_FALSE(paramsWith("k", "5").getString("k", text));
  EXPECT_EQ(text, "kept");
  double number = 0;
  // 4294967296 is 2^32: too large for a 32-bit int, yet exact as a double, so it can be compared
  // for equality.
  EXPECT_TRUE(paramsWith("k", "4294967296").getDouble("k", number));
  EXPECT_EQ(number, 4294967296.0);
  EXPECT_FALSE(paramsWith("k", "false").getDouble("k", number));
  float real = 0;
  EXPECT_TRUE(paramsWith("k", "0.25").getFloat("k", real));
  EXPECT_EQ(real, 0.25f);
}

TEST(NodeParams, ArrayGettersAppendWhatTheyAcceptAndSkipTheRest) {
  // The 0.5 already there must survive, which shows that the getter appends and does not replace.
  std::vector<double> numbers{0.5};
  EXPECT_TRUE(paramsWith("k", R"([1, "x", 2.5, true])").getDoubleArray("k", numbers));
  EXPECT_EQ(numbers, (std::vector<double>{0.5, 1.0, 2.5}));
  EXPECT_FALSE(paramsWith("k", "7").getDoubleArray("k", numbers));
  std::vector<int> ints;
  // 2.0 is integral and passes; 2.5, a number one past the int range and a quoted 3 are skipped
  // without failing the call.
  EXPECT_TRUE(paramsWith("k", R"([1, 2.0, 2.5, 2147483648, "3"])").getIntArray("k", ints));
  EXPECT_EQ(ints, (std::vector<int>{1, 2}));
  std::vector<std::string> strings;
  EXPECT_TRUE(paramsWith("k", R"(["a", 1, "b"])").getStringArray("k", strings));
  EXPECT_EQ(strings, (std::vector<std::string>{"a", "b"}));
  // An empty array is still an array, so the answer is true; the 7 above was none and gave false.
  EXPECT_TRUE(paramsWith("k", "[]").getStringArray("k", strings));
}

TEST(NodeParams, MergeFillsDefaultsThenRequiresKeysAndHidesTheRest) {
  NodeParams params({{"width", 10}, {"mode", "fast"}}, {"model", "height"});
  const ConfigMap partial = {{"width", 32}, {"model", "m.bin"}, {"extra", true}};
  EXPECT_FALSE(params.merge(partial));  // "height" is missing
  int width = 0;
  EXPECT_TRUE(params.getInt("width", width));
  // The failed merge is not rolled back: the width given has already replaced the default 10.
  EXPECT_EQ(width, 32);

  ConfigMap full = partial;
  full["height"] = 8;
  NodeParams complete({{"width", 10}, {"mode", "fast"}}, {"model", "height"});
  EXPECT_TRUE(complete.merge(full));
  std::string mode;
  EXPECT_TRUE(complete.getString("mode", mode));
  EXPECT_EQ(mode, "fast");
  bool extra = false;
  // "extra" is neither a default nor a required key, so it stays invisible although the merged map
  // held it.
  EXPECT_FALSE(complete.getBool("extra", extra));
  EXPECT_EQ(complete.getValue("extra", "none").asString(), "none");
  EXPECT_EQ(complete.getValue("height", Json::Value()).asInt(), 8);
}

class ConfigParse : public ::testing::Test {
 protected:
  bool parse(const std::string& text, ConfigMap& map) {
    return configParse::parse(dir.write("config.json", text).u16string(), map);
  }
  test::TempDir dir;
};

TEST_F(ConfigParse, JoinsLinesSoALineCommentEndsTheText) {
  ConfigMap map;
  EXPECT_TRUE(parse("{\"a\": 1, /* block */\n \"b\": 2} // the rest\n", map));
  EXPECT_EQ(map["b"].asInt(), 2);
  // Without this, the "a" of the first text could satisfy the last check.
  map.clear();
  // Once joined, the comment swallows "b" and the closing brace, so the object never ends.
  EXPECT_FALSE(parse("{\"a\": 1, // comment\n \"b\": 2}\n", map));
  // With CR LF line ends the carriage returns are dropped too, so the comment still ends the text.
  EXPECT_FALSE(parse("{\"a\": 1, // comment\r\n \"b\": 2}\r\n", map));
  EXPECT_TRUE(parse("{\"a\":\r\n 1}\r\n", map));
  EXPECT_EQ(map["a"].asInt(), 1);
}

TEST_F(ConfigParse, JoinedLinesMeetWithoutASeparator) {
  ConfigMap map;
  // The key keeps the space that begins the second line, while "va" and "lue" meet directly.
  EXPECT_TRUE(parse("{\"na\n me\": \"va\nlue\"}", map));
  EXPECT_EQ(map["na me"].asString(), "value");
}

TEST_F(ConfigParse, ReadsWhatTheJsonLibraryReadsWithItsDefaultSettings) {
  struct Case {
    std::string text;
    bool parsed;
  };
  const std::string deep = std::string(5000, '[') + std::string(5000, ']');
  const Case cases[] = {
      {"\xEF\xBB\xBF{\"a\": 1}", true},    // saved by an editor that writes a byte-order mark
      {"{\"a\": 1,}", true},               // a trailing comma
      {"{\"a\": [" + deep + "]}", false},  // deeper than the reader's limit: refused, nothing thrown
      {"{\"a\": 'x'}", false},
  };
  for (const Case& c : cases) {
    ConfigMap map;
    bool parsed = false;
    EXPECT_NO_THROW(parsed = parse(c.text, map)) << c.text.substr(0, 16);
    EXPECT_EQ(parsed, c.parsed) << c.text.substr(0, 16);
    if (c.parsed) {
      EXPECT_EQ(map["a"].asInt(), 1) << c.text.substr(0, 16);
    }
  }
}

TEST_F(ConfigParse, ARootThatIsNoObjectParsesToNothing) {
  ConfigMap map;
  // An array is valid JSON, so parsing succeeds, but it has no keys to put into the map. Cut-off
  // text and an absent file are failures.
  EXPECT_TRUE(parse("[1, 2]", map));
  EXPECT_TRUE(map.empty());
  EXPECT_FALSE(parse("{\"a\": ", map));
  EXPECT_FALSE(configParse::parse(dir.wide() + u"/absent.json", map));
}

}  // namespace
}  // namespace vindral
