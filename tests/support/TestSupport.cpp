#include "support/TestSupport.h"

#include <fstream>
#include <new>
#include <random>
#include <stdexcept>

#include <gtest/gtest.h>

namespace vindral::test {

Json::Value jsonFrom(const std::string& text) {
  Json::Value root;
  const std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
  std::string errors;
  EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &root, &errors)) << errors << text;
  return root;
}

TempDir::TempDir() {
  std::random_device seed;
  const auto base = std::filesystem::temp_directory_path();
  for (;;) {
    m_path = base / ("vindral-test-" + std::to_string(seed()));
    if (std::filesystem::create_directory(m_path)) break;
  }
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(m_path, ignored);
}

std::filesystem::path TempDir::write(const std::string& name, const std::string& content) const {
  auto file = m_path / name;
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << content;
  return file;
}

CapturedLog::CapturedLog() : m_previous(*getLogger()) {
  *getLogger() = this;
}
CapturedLog::~CapturedLog() {
  *getLogger() = m_previous;
}

void CapturedLog::write(const LogRecord& record) noexcept {
  const std::lock_guard lock(m_mutex);
  m_entries.push_back({record.level, record.function, record.module, record.text});
}

std::vector<CapturedLog::Entry> CapturedLog::entries() const {
  const std::lock_guard lock(m_mutex);
  return m_entries;
}

bool CapturedLog::has(const std::string& text) const {
  for (const Entry& entry : entries())
    if (entry.text == text) return true;
  return false;
}

namespace {

class ProbeNode final : public Node {
 public:
  bool init(const ConfigMap& config) override {
    if (config.contains("throwAtInit")) throw std::runtime_error(config.at("throwAtInit").asString());
    return readParams(config, "probe init failed", required("action", m_action, "probe action missing"),
                      optional("kind", m_kind, "", "probe kind bad"),
                      optional("value", m_value, Json::Value(), "probe value bad"),
                      optional("code", m_code, 8, "probe code bad"),
                      optional("runParamIn", m_runParamIn, "", "probe runParamIn bad"),
                      optional("runParamOut", m_runParamOut, "", "probe runParamOut bad"));
  }

  int getType() const override { return NodeType_LoadModelNode; }

  int readRunParams(DataStream& runParams) override {
    if (m_runParamIn.empty()) return 0;
    float scale;
    return runParams.takeFloat(m_runParamIn, scale) ? 0 : 8;
  }

  int publishRunParams(DataStream& runParams) override {
    if (!m_runParamOut.empty()) runParams.set(m_runParamOut, 2.0f);
    return 0;
  }

  int forwrad(DataStream& stream) override {
    if (m_action == "fail") return fail(m_code, "probe failed with %d", m_code);
    if (m_action == "throw") {
      if (m_value.asString() == "bad_alloc") throw std::bad_alloc();
      throw std::runtime_error(m_value.asString());
    }
    if (m_action == "count") {
      int32_t count = 0;
      stream.takeInt(outputNames.at(0), count);
      stream.set(outputNames.at(0), count + 1);
      return 0;
    }
    if (m_action == "copyInput") {
      InputData record;
      if (!stream.getInputData(inputNames.at(0), record)) return fail(8, "probe has no input");
      return storeOutputs(stream, record);
    }
    if (m_action == "imageToMat") {
      InputData record;
      if (!stream.getInputData(inputNames.at(0), record)) return fail(8, "probe has no input");
      const size_t step = record.stride > 0 ? static_cast<size_t>(record.stride) : size_t{cv::Mat::AUTO_STEP};
      const cv::Mat pixels(record.height, record.width, CV_8UC(record.channel), record.pData.data(), step);
      cv::Mat mat;
      pixels.convertTo(mat, CV_32F);
      return storeOutputs(stream, mat);
    }
    if (m_action == "wordsToInts") {
      InputData record;
      if (!stream.getInputData(inputNames.at(0), record)) return fail(8, "probe has no input");
      const int32_t* words = record.pDataI.as<const int32_t>();
      return storeOutputs(stream, IntVec(words, words + record.length));
    }
    return emit(stream);
  }

 private:
  int emit(DataStream& stream) {
    if (m_kind == "floats") {
      FloatVec floats;
      for (const auto& v : m_value) floats.push_back(v.asFloat());
      return storeOutputs(stream, floats);
    }
    if (m_kind == "table") {
      FloatTwoDimVec table;
      for (const auto& row : m_value) {
        table.emplace_back();
        for (const auto& v : row) table.back().push_back(v.asFloat());
      }
      return storeOutputs(stream, table);
    }
    if (m_kind == "boxes") {
      BoxList boxes;
      for (const auto& box : m_value) {
        boxes.emplace_back();
        for (const auto& point : box) {
          boxes.back().emplace_back();
          for (const auto& v : point) boxes.back().back().push_back(v.asInt());
        }
      }
      return storeOutputs(stream, boxes);
    }
    if (m_kind == "text") {
      const std::string text = m_value.asString();
      return storeOutputs(stream, std::u16string(text.begin(), text.end()));
    }
    if (m_kind == "bool") return storeOutputs(stream, m_value.asBool());
    if (m_kind == "int") return storeOutputs(stream, int32_t{m_value.asInt()});
    if (m_kind == "float") return storeOutputs(stream, m_value.asFloat());
    if (m_kind == "tensor") return storeOutputs(stream, ZETensor{});
    if (m_kind == "mat") return storeOutputs(stream, cv::Mat(2, 2, CV_8UC1, cv::Scalar(7)));
    return fail(8, "probe kind unknown");
  }

  std::string m_action;
  std::string m_kind;
  Json::Value m_value;
  int m_code = 8;
  std::string m_runParamIn;
  std::string m_runParamOut;
};

}  // namespace

ProbeNodeRegistration::ProbeNodeRegistration()
    : m_item(std::make_unique<FactoryItem_Node<ProbeNode>>(NodeType_LoadModelNode)) {}
ProbeNodeRegistration::~ProbeNodeRegistration() = default;

int createGraphFrom(const TempDir& dir, const std::string& config, GraphInterface** graph) {
  const std::u16string configPath = dir.write("graph.json", config).u16string();
  const std::u16string directory = dir.wide();
  const char16_t* directories[] = {directory.c_str()};
  return createGraphByPath(directories, 1, configPath.c_str(), graph);
}

std::string sequenceConfig(const std::vector<std::string>& order, const std::string& nodes,
                           const std::string& wiring, const std::string& release) {
  std::string sequence = "\"start\"";
  for (const std::string& name : order) sequence += ", \"" + name + "\"";
  sequence += ", \"final\"";
  return R"({"node": {"start": {"nodeType": "StartNode"}, "final": {"nodeType": "FinalNode", "release": [)" +
         release + "]}" + (nodes.empty() ? "" : ", " + nodes) +
         R"(}, "executor": {"executorType": "sequentialExecutor", "sequence": [)" + sequence +
         R"(], "dataStream": {)" + wiring + "}}}";
}

int GraphTest::create(const std::string& config) {
  destroyGraph(&graph);
  return createGraphFrom(dir, config, &graph);
}

std::vector<std::string> GraphTest::outputs() {
  int32_t count = 0;
  EXPECT_EQ(graph->getOutputCount(&count), 0);
  std::vector<std::string> names;
  for (int32_t i = 0; i < count; ++i) {
    int32_t length = 0;
    EXPECT_EQ(graph->getOutputNameLength(i, &length), 0);
    std::string name(static_cast<size_t>(length), '\0');
    EXPECT_EQ(graph->getOutputName(i, name.data()), 0);
    EXPECT_EQ(name.back(), '\0');
    name.pop_back();
    names.push_back(name);
  }
  return names;
}

std::string errorText(GraphInterface& graph) {
  size_t length = 0;
  EXPECT_EQ(graph.getErrorMsgLength(&length), 0);
  if (length == 0) return "";
  std::string text(length, '\0');
  EXPECT_EQ(graph.getErrorMsg(text.data()), 0);
  EXPECT_EQ(text.back(), '\0');
  text.pop_back();
  return text;
}

InputDesc imageDesc(const void* data, int height, int width, int channel, int stride, int dim0) {
  return InputDesc{InputKind_Image, 1, 0, data, 0, height, width, channel, dim0, stride};
}

InputDesc textDesc(const char16_t* text, int length) {
  return InputDesc{InputKind_Text, 0, 0, text, length, 0, 0, 0, 0, 0};
}

InputDesc wordsDesc(const int32_t* words, int length) {
  return InputDesc{InputKind_Int32, 0, 0, words, length, 0, 0, 0, 0, 0};
}

}  // namespace vindral::test
