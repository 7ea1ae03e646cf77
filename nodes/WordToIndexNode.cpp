// Maps the words of a caller's text to integer indices through a JSON table among the resource files.
#include <map>
#include <sstream>

#include "graph/Files.h"
#include "graph/Node.h"
#include "vindral.h"

namespace vindral {

namespace {

/// A table value read as the JSON library reads an int: null as 0, a boolean as 0 or 1, a fraction cut
/// toward zero. A string, an array, an object or a number outside the int range has no int reading.
bool readAsInt(const Json::Value& value, int& out) {
  switch (value.type()) {
    case Json::nullValue:
      out = 0;
      return true;
    case Json::booleanValue:
      out = value.asBool() ? 1 : 0;
      return true;
    case Json::realValue: {
      const double number = value.asDouble();
      if (!(number > -2147483649.0 && number < 2147483648.0)) return false;
      out = static_cast<int>(number);
      return true;
    }
    default:
      return jsonToInt(value, out);
  }
}

/// Splits the UTF-16 text at every 0 unit and gives the index of each word the table holds; units after
/// the last 0 form no word. The table is the JSON object in the file whose path the stream holds under
/// "lutFileName", read by the first run that finds the table empty.
/// In: InputData with text (left in the stream). Out: IntVec.
class WordToIndexNode final : public Node {
 public:
  bool init(const ConfigMap& config) override {
    return readParams(
        config, "WordToIndex node init param failed!!",
        required("lutFileName", m_lutFileName, "WordToIndex node get wordtoindex lut name failed!!"));
  }

  int forwrad(DataStream& stream) override {
    if (inputNames.empty()) return fail(Result_Failed, "WordToIndex node inputNames size < 1!");
    InputData record;
    if (!stream.getInputData(inputNames[0], record))
      return fail(Result_Failed, "WordToIndex node pop input data failed!");
    if (m_wordIndex.empty()) {
      std::u16string path;
      if (!stream.get(m_lutFileName, path))
        return fail(Result_Failed, "Inference node pop file path failed!");
      stream.erase(m_lutFileName);
      if (!loadLut(path)) return fail(Result_Failed, "Error parsing JSON file: ");
    }
    if (!record.pDataW || record.length < 1 ||
        record.pDataW.size() / sizeof(char16_t) < static_cast<size_t>(record.length))
      return fail(Result_Failed, "WordToIndex node input holds no text of its length!");

    const char16_t* text = record.pDataW.as<const char16_t>();
    const size_t length = static_cast<size_t>(record.length);
    IntVec indices;
    size_t start = 0;
    for (size_t i = 0; i < length; ++i) {
      if (text[i] != 0) continue;
      const auto found = m_wordIndex.find(std::u16string(text + start, text + i));
      if (found != m_wordIndex.end()) {
        indices.push_back(found->second);
      } else {
        char function[160];
        qualifiedFunctionName(function, sizeof function, nodeClassName(getType()), __func__);
        logMessage(getLogger(), LogLevel_Info, "", 0, function, kModuleName, "word to index Key not found!");
      }
      start = i + 1;
    }
    return storeOutputs(stream, std::move(indices));
  }

  int getType() const override { return NodeType_WordToIndexNode; }

  /// Fills the table from the JSON file at `path`; false, with the table unchanged, when the file cannot be
  /// read or parsed, its root is not an object or an index is not an int.
  bool loadLut(const std::u16string& path) {
    FileBuffer file;
    Json::Value root;
    if (readWholeFile(path, file)) {
      std::istringstream text(
          std::string(reinterpret_cast<const char*>(file.data.get()), static_cast<size_t>(file.size)));
      const Json::CharReaderBuilder builder;
      std::string errors;
      if (!Json::parseFromStream(builder, text, &root, &errors)) return false;
    } else {
      return false;
    }
    if (!root.isObject()) {
      fail(Result_Failed, "WordToIndexNode::loadLut, wordIdxLut is not object!");
      return false;
    }
    // Names in the library's member order; a later name that converts to the same word wins.
    std::map<std::u16string, int> table;
    for (const std::string& member : root.getMemberNames()) {
      int index = 0;
      if (!readAsInt(root[member], index)) {
        fail(Result_Failed, "WordToIndexNode::loadLut, the index of a word is not an int!");
        return false;
      }
      table[utf8ToWide(member.data(), static_cast<int>(member.size()))] = index;
    }
    m_wordIndex.swap(table);
    return true;
  }

 private:
  std::string m_lutFileName;
  std::map<std::u16string, int> m_wordIndex;
};

const FactoryItem_Node<WordToIndexNode> wordToIndexNodeFactory(NodeType_WordToIndexNode);

}  // namespace

}  // namespace vindral
