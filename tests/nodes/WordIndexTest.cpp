/*
 * Checks the step from text to integer indices and the step that brings those indices to a fixed
 * length. The word node splits zero-terminated UTF-16 text and looks each word up in a JSON table,
 * whose path it takes from the stream under the table's file name. That table is loaded on a run
 * that finds it empty and is kept afterwards, so the tests follow the path entry to see whether a
 * load took place. One test chains both nodes in a real graph, where the path comes from the
 * graph's resource files.
 */
#include <cstring>

#include <gtest/gtest.h>

#include "support/NodeHarness.h"
#include "support/TestSupport.h"

namespace vindral::test {
namespace {

using namespace std::string_literals;

/// A caller's text record holding `text` (zero units included) in its own buffer.
InputData textRecord(const std::u16string& text) {
  // `length` counts 16-bit units while the buffer is sized in bytes: u"one\0" has 4 units and
  // takes 8 bytes. The node compares the two, so they have to be set together.
  InputData record;
  record.length = static_cast<int32_t>(text.size());
  record.pDataW = SharedBuffer::allocate(text.size() * sizeof(char16_t));
  std::memcpy(record.pDataW.data(), text.data(), text.size() * sizeof(char16_t));
  return record;
}

/// A word node over a table file written into its own folder, with the text and the path in its stream.
struct WordNode {
  // The `s` suffix matters: it keeps the zero after `one`, which a plain literal converted to a
  // string would lose. Without that zero the word would not count as finished.
  explicit WordNode(const std::string& table, const std::u16string& text = u"one\0"s)
      : node(R"({"nodeType": "WordToIndexNode", "lutFileName": "lut.json"})") {
    // The file must exist before the first run, which opens it through this path. The stream key
    // has to match `lutFileName`, since that is how the node finds the path.
    path = dir.write("lut.json", table).u16string();
    node.stream.set("text", textRecord(text));
    node.stream.set("lut.json", path);
  }
  int run() { return node.run({"text"}, {"indices"}); }
  IntVec indices() const {
    IntVec out;
    EXPECT_TRUE(node.stream.get("indices", out));
    return out;
  }

  TempDir dir;
  std::u16string path;
  NodeHarness node;
};

// The empty key gives empty words an index of their own. The escaped letter in the last key checks
// that JSON text and UTF-16 input meet in the same form.
const char* const kTable = R"({"one": 1, "two": 2, "three": 3, "": 9, "\u00fcber": 4})";

TEST(WordToIndexNode, MapsEveryWordEndedByAZeroAndLogsThoseTheTableLacks) {
  const struct {
    std::u16string text;
    IntVec expected;
  } cases[] = {
      {u"one\0two\0four\0three"s, {1, 2}}, {u"\0"s, {9}},   {u"\0\0one\0"s, {9, 9, 1}},
      {u"\u00fcber\0two\0"s, {4, 2}},      {u"three"s, {}},
  };
  // In the first case `one` and `two` give 1 and 2, `four` is not in the table and is skipped, and
  // `three` is dropped because no zero ends it. A lone zero is one empty word and gives 9.
  for (const auto& c : cases) {
    const CapturedLog log;
    WordNode word(kTable, c.text);
    ASSERT_EQ(word.run(), 0);
    EXPECT_EQ(word.indices(), c.expected);
    // An unknown word is no failure: the run returns 0 and the error text stays empty.
    EXPECT_EQ(word.node.error(), "");
    EXPECT_EQ(word.node.stream.getType("text"), VarType_InputData) << "the text stays";
    EXPECT_EQ(word.node.stream.find("lut.json"), nullptr) << "the path is consumed by the load";
  }

  const CapturedLog log;
  WordNode word(kTable, u"one\0four\0"s);
  ASSERT_EQ(word.run(), 0);
  const auto entries = log.entries();
  // The single entry belongs to `four`; a word that is found logs nothing.
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].text, "word to index Key not found!");
  EXPECT_EQ(entries[0].level, LogLevel_Info);
  EXPECT_EQ(entries[0].function, "vindral::WordToIndexNode::forwrad");

  // Loaded once: later runs leave the path where it is and read no file.
  std::filesystem::remove(word.dir.path() / "lut.json");
  // The file is gone by now, so a second load would fail. Putting the path back shows that the
  // node doesn't even take it while its table is filled.
  word.node.stream.set("lut.json", word.path);
  ASSERT_EQ(word.run(), 0);
  EXPECT_EQ(word.indices(), (IntVec{1}));
  EXPECT_NE(word.node.stream.find("lut.json"), nullptr);
}

TEST(WordToIndexNode, FailsOnTablesItCannotReadAndTriesAgainNextRun) {
  // Text that isn't valid JSON logs the general message alone. Valid JSON of the wrong shape logs
  // the specific reason first and the general one after it. 4294967296 is 2^32 and doesn't fit an
  // int.
  const struct {
    const char* table;
    std::vector<std::string> logged;
  } cases[] = {
      {R"({"one": 1,)", {"Error parsing JSON file: "}},
      {"", {"Error parsing JSON file: "}},
      {R"([1, 2])", {"WordToIndexNode::loadLut, wordIdxLut is not object!", "Error parsing JSON file: "}},
      {R"({"one": 1, "two": "2"})",
       {"WordToIndexNode::loadLut, the index of a word is not an int!", "Error parsing JSON file: "}},
      {R"({"one": 1, "two": 4294967296})",
       {"WordToIndexNode::loadLut, the index of a word is not an int!", "Error parsing JSON file: "}},
  };
  for (const auto& c : cases) {
    const CapturedLog log;
    WordNode word(c.table);
    EXPECT_EQ(word.run(), 8) << c.table;
    // Later messages must not replace the first, or the specific reason would be lost to the
    // caller.
    EXPECT_EQ(word.node.error(), c.logged.front()) << "the first text is held";
    std::vector<std::string> texts;
    for (const auto& entry : log.entries()) texts.push_back(entry.text);
    EXPECT_EQ(texts, c.logged);
    EXPECT_EQ(word.node.stream.find("lut.json"), nullptr);
    EXPECT_EQ(word.node.stream.find("indices"), nullptr);

    // Nothing of a refused table was kept: the next run loads the mended file.
    word.dir.write("lut.json", kTable);
    // The failed load consumed the path, so it has to be set again before another attempt can find
    // the file.
    word.node.stream.set("lut.json", word.path);
    ASSERT_EQ(word.run(), 0) << c.table;
    EXPECT_EQ(word.indices(), (IntVec{1}));
  }

  // An empty object leaves the table empty, so every run loads it again.
  WordNode empty("{}");
  // The first run loads `{}`, finds no index for `one` and succeeds with an empty result. The
  // second sees an empty table, wants to load again and fails because the path has already been
  // taken.
  ASSERT_EQ(empty.run(), 0);
  EXPECT_EQ(empty.indices(), IntVec{});
  EXPECT_EQ(empty.run(), 8);
  EXPECT_EQ(empty.node.error(), "Inference node pop file path failed!");
}

TEST(WordToIndexNode, ReadsTableValuesAsTheJsonLibraryReadsAnInt) {
  // Fractions are cut towards zero, so 1.9 gives 1 and -2.5 gives -2, while true counts as 1 and
  // null as 0. Strings are not converted, as the refusals above show.
  WordNode word(R"({"one": 1.9, "two": true, "three": null, "four": -2.5})", u"one\0two\0three\0four\0"s);
  ASSERT_EQ(word.run(), 0) << word.node.error();
  EXPECT_EQ(word.indices(), (IntVec{1, 1, 0, -2}));
}

TEST(WordToIndexNode, RefusesMissingNamesPathsAndTextRecords) {
  expectInitRefusals({
      {R"({"nodeType": "WordToIndexNode"})", "WordToIndex node init param failed!!"},
      {R"({"nodeType": "WordToIndexNode", "lutFileName": 1})",
       "WordToIndex node get wordtoindex lut name failed!!"},
  });

  WordNode unnamed(kTable);
  EXPECT_EQ(unnamed.node.run({}, {"indices"}), 8);
  EXPECT_EQ(unnamed.node.error(), "WordToIndex node inputNames size < 1!");

  WordNode noText(kTable);
  // With the text gone the run must stop before the table is loaded, which leaves the path for a
  // later run.
  noText.node.stream.erase("text");
  EXPECT_EQ(noText.run(), 8);
  EXPECT_EQ(noText.node.error(), "WordToIndex node pop input data failed!");
  EXPECT_NE(noText.node.stream.find("lut.json"), nullptr) << "the text is looked at first";

  WordNode narrowPath(kTable);
  // An entry of another kind under the right name is treated like a missing path.
  narrowPath.node.stream.set("lut.json", FloatVec{});
  EXPECT_EQ(narrowPath.run(), 8);
  EXPECT_EQ(narrowPath.node.error(), "Inference node pop file path failed!");

  // Three ways to hold no usable text: an image record fills `pData` and leaves `pDataW` unset, a
  // length of 5 units needs 10 bytes where the buffer has 8, and a length of 0 is refused even
  // though the buffer has content.
  InputData image;
  image.pData = SharedBuffer::allocate(4);
  InputData shortBuffer = textRecord(u"one\0"s);
  shortBuffer.length = 5;
  InputData empty = textRecord(u"one\0"s);
  empty.length = 0;
  for (const InputData& record : {image, shortBuffer, empty}) {
    WordNode word(kTable);
    word.node.stream.set("text", record);
    EXPECT_EQ(word.run(), 8);
    EXPECT_EQ(word.node.error(), "WordToIndex node input holds no text of its length!");
  }
}

TEST(WordToIndexNode, FindsItsTableAmongTheGraphsResourceFiles) {
  const TempDir dir;
  dir.write("lut.json", kTable);
  // The nodes are joined by the name `indices`, written by the first and read by the second, so
  // `words` has to come first in the sequence.
  const std::string config =
      sequenceConfig({"words", "padding"},
                     R"("words": {"nodeType": "WordToIndexNode", "lutFileName": "lut.json"},
         "padding": {"nodeType": "WordIndexPaddingNode", "maxLength": 5, "wordIndexPaddingType": 1,
                     "wordIndexPaddingValue": 0})",
                     R"("words": {"input": ["text"], "output": ["indices"]},
         "padding": {"input": ["indices"], "output": ["padded"]})",
                     R"("text")");
  GraphInterface* graph = nullptr;
  ASSERT_EQ(createGraphFrom(dir, config, &graph), 0);
  const std::u16string text = u"two\0three\0"s;
  const InputDesc desc = textDesc(text.data(), static_cast<int>(text.size()));
  // The same graph runs twice because the table outlives a run. The text is set anew each time,
  // while the resource paths come from the graph.
  for (int run = 0; run < 2; ++run) {
    ASSERT_EQ(graph->setInput("text", &desc), 0);
    ASSERT_EQ(graph->run(), 0) << errorText(*graph);
    int32_t count = 0;
    ASSERT_EQ(graph->getOutputCount(&count), 0);
    std::vector<std::string> names;
    for (int32_t i = 0; i < count; ++i) {
      char name[64] = {};
      ASSERT_EQ(graph->getOutputName(i, name), 0);
      names.emplace_back(name);
    }
    // The first run consumes the table's path entry; later runs leave it as an output.
    if (run == 0)
      EXPECT_EQ(names, (std::vector<std::string>{"graph.json", "padded"}));
    else
      EXPECT_EQ(names, (std::vector<std::string>{"graph.json", "lut.json", "padded"}));
  }
  destroyGraph(&graph);
}

TEST(WordIndexPaddingNode, PadsAtTheFrontOrTheEndAndCutsTheEnd) {
  const struct {
    int maxLength, type;
    IntVec input, expected;
  } cases[] = {
      {5, 0, {7, 8}, {0, 0, 0, 7, 8}},
      {5, 1, {7, 8}, {7, 8, 0, 0, 0}},
      {5, 0, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5}},
      {5, 1, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5}},
      {5, 2, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5}},
      {5, 2, {7, 8}, {}},
      {0, 1, {7, 8}, {}},
      {0, 0, {}, {}},
  };
  // Type 0 pads at the front and type 1 at the end. Input longer than `maxLength` loses its tail
  // whatever the type, so six indices at length 5 become the first five. Type 2 has no padding
  // rule, so {7, 8} gives an empty result, not the unpadded input.
  for (const auto& c : cases) {
    NodeHarness node(R"({"nodeType": "WordIndexPaddingNode", "wordIndexPaddingValue": 0, "maxLength": )" +
                     std::to_string(c.maxLength) + R"(, "wordIndexPaddingType": )" + std::to_string(c.type) +
                     "}");
    ASSERT_TRUE(node);
    node.stream.set("indices", c.input);
    ASSERT_EQ(node.run({"indices"}, {"padded"}), 0);
    IntVec out;
    ASSERT_TRUE(node.stream.get("padded", out));
    EXPECT_EQ(out, c.expected) << c.maxLength << " " << c.type;
    EXPECT_EQ(node.stream.size(), 1u);
  }
}

TEST(WordIndexPaddingNode, RefusesBadKeysMissingInputsAndANegativeLength) {
  // Where several keys are wrong the first one read is reported: length, then type, then value.
  // The value must be a whole number, so 0.5 is refused.
  expectInitRefusals({
      {R"({"nodeType": "WordIndexPaddingNode", "maxLength": 5, "wordIndexPaddingType": 0})",
       "WordIndexPadding node init param failed!!"},
      {R"({"nodeType": "WordIndexPaddingNode", "maxLength": "5", "wordIndexPaddingType": "0",
          "wordIndexPaddingValue": 0})",
       "WordIndexPadding node get maxLen failed!"},
      {R"({"nodeType": "WordIndexPaddingNode", "maxLength": 5, "wordIndexPaddingType": "0",
          "wordIndexPaddingValue": "0"})",
       "WordIndexPadding node get padding type failed!"},
      {R"({"nodeType": "WordIndexPaddingNode", "maxLength": 5, "wordIndexPaddingType": 0,
          "wordIndexPaddingValue": 0.5})",
       "WordIndexPadding node get padding value failed!"},
  });

  NodeHarness node(
      R"({"nodeType": "WordIndexPaddingNode", "maxLength": -1, "wordIndexPaddingType": 0, "wordIndexPaddingValue": 0})");
  // A length of -1 passes initialisation and is refused at run time, after the checks for names
  // and input. The three nodes below reach those checks one after the other.
  ASSERT_TRUE(node);
  EXPECT_EQ(node.run({}, {"padded"}), 8);
  EXPECT_EQ(node.error(), "WordIndexPadding node inputNames size < 1!");
  NodeHarness missing(
      R"({"nodeType": "WordIndexPaddingNode", "maxLength": -1, "wordIndexPaddingType": 0, "wordIndexPaddingValue": 0})");
  EXPECT_EQ(missing.run({"indices"}, {"padded"}), 8);
  EXPECT_EQ(missing.error(), "WordIndexPadding node pop input data failed!");
  NodeHarness negative(
      R"({"nodeType": "WordIndexPaddingNode", "maxLength": -1, "wordIndexPaddingType": 0, "wordIndexPaddingValue": 0})");
  negative.stream.set("indices", IntVec{1});
  EXPECT_EQ(negative.run({"indices"}, {"padded"}), 8);
  EXPECT_EQ(negative.error(), "WordIndexPadding node maxLength is negative!");
  // The length is looked at after the input has been taken, so the refused run still uses up the
  // indices.
  EXPECT_EQ(negative.stream.size(), 0u);
}

}  // namespace
}  // namespace vindral::test
