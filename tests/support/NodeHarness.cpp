#include "support/NodeHarness.h"

#include "support/TestSupport.h"

namespace vindral::test {

ConfigMap configFrom(const std::string& text) {
  ConfigMap config;
  jsonObjectToMap(jsonFrom(text), config);
  return config;
}

NodeHarness::NodeHarness(const std::string& config, std::vector<std::string> inputs,
                         std::vector<std::string> outputs, std::vector<MultipleOutput> typed)
    : m_node(createNode(configFrom(config))),
      m_inputs(std::move(inputs)),
      m_outputs(std::move(outputs)),
      m_typed(std::move(typed)) {
  if (m_node) m_node->setErrorMsg(m_errors);
}

int NodeHarness::run(DataStream& data) {
  int result = m_node->readRunParams(runParams);
  if (result != 0) return result;
  m_node->setInputNames(m_inputs);
  m_node->setOutputNames(m_outputs);
  m_node->setMultipleOutput(m_typed);
  result = m_node->forwrad(data);
  if (result != 0) return result;
  return m_node->publishRunParams(runParams);
}

int NodeHarness::run(std::vector<std::string> inputs, std::vector<std::string> outputs) {
  m_inputs = std::move(inputs);
  m_outputs = std::move(outputs);
  return run();
}

cv::Mat NodeHarness::mat(const std::string& name) const {
  cv::Mat value;
  stream.getMat(name, value);
  return value;
}

void expectInitRefusals(std::span<const InitRefusal> cases) {
  for (const InitRefusal& c : cases) {
    SCOPED_TRACE(c.config);
    const ConfigMap config = configFrom(c.config);
    const auto type = config.find("nodeType");
    const std::string className = !c.className.empty()   ? c.className
                                  : type != config.end() ? type->second.asString()
                                                         : "";
    const CapturedLog log;
    EXPECT_EQ(createNode(config), nullptr);
    const auto entries = log.entries();
    EXPECT_EQ(entries.size(), 1u) << "records logged";
    if (entries.empty()) continue;
    EXPECT_EQ(entries[0].text, c.message);
    EXPECT_EQ(entries[0].function, "vindral::" + className + "::init");
    EXPECT_EQ(entries[0].level, LogLevel_Error);
  }
}

std::vector<double> elements(const cv::Mat& matrix) {
  cv::Mat asDouble;
  matrix.convertTo(asDouble, CV_64F);
  asDouble = asDouble.reshape(1, 1).clone();
  return std::vector<double>(asDouble.begin<double>(), asDouble.end<double>());
}

bool sameMat(const cv::Mat& a, const cv::Mat& b) {
  if (a.size != b.size || a.type() != b.type()) return false;
  if (a.empty()) return true;
  cv::Mat difference;
  cv::compare(a.reshape(1), b.reshape(1), difference, cv::CMP_NE);
  return cv::countNonZero(difference) == 0;
}

InputData sizeRecord(int width, int height) {
  InputData record;
  record.width = width;
  record.height = height;
  record.channel = 1;
  return record;
}

}  // namespace vindral::test
