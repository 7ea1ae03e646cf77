/*
 * Builds a node from JSON text, feeds it a private stream and compares the matrices that come out.
 * Configuration text goes through configFrom into createNode, both for NodeUnderTest and for
 * initFailsWith, which expects no node back.
 */
#include "NodeHarness.h"

#include <gtest/gtest.h>

#include "support/TestSupport.h"

namespace vindral::test {

ConfigMap configFrom(const std::string& text) {
  Json::Value root;
  const Json::CharReaderBuilder builder;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &root, &errors)) << errors << text;
  ConfigMap config;
  jsonObjectToMap(root, config);
  return config;
}

NodeUnderTest::NodeUnderTest(const std::string& configText) : m_node(createNode(configFrom(configText))) {
  // Attached only after creation, so the holder carries errors of later runs; initFailsWith reads
  // init failures from the captured log instead.
  if (m_node) m_node->setErrorMsg(m_errors);
}

// Dereferences the node unchecked, so test the harness as a bool first.
int NodeUnderTest::run(const std::vector<std::string>& inputs, const std::vector<std::string>& outputs) {
  m_node->setInputNames(inputs);
  m_node->setOutputNames(outputs);
  return m_node->forwrad(stream);
}

cv::Mat NodeUnderTest::mat(const std::string& name) const {
  cv::Mat value;
  stream.getMat(name, value);
  return value;
}

bool initFailsWith(const std::string& configText, const std::string& message) {
  const CapturedLog log;
  if (createNode(configFrom(configText)) != nullptr) return false;
  const auto entries = log.entries();
  return !entries.empty() && entries.front().text == message &&
         entries.front().function.ends_with("::init") && entries.front().level == LogLevel_Error;
}

std::vector<double> elements(const cv::Mat& matrix) {
  cv::Mat asDouble;
  matrix.convertTo(asDouble, CV_64F);
  // One channel and one row let the iterator walk plain doubles: a 2 × 3 three-channel matrix
  // gives 18.
  asDouble = asDouble.reshape(1, 1).clone();
  return std::vector<double>(asDouble.begin<double>(), asDouble.end<double>());
}

bool sameMat(const cv::Mat& a, const cv::Mat& b) {
  if (a.size != b.size || a.type() != b.type()) return false;
  if (a.empty()) return true;
  cv::Mat difference;
  // countNonZero accepts a single channel only, hence the reshape. NaN compares unequal even to
  // itself.
  cv::compare(a.reshape(1), b.reshape(1), difference, cv::CMP_NE);
  return cv::countNonZero(difference) == 0;
}

}  // namespace vindral::test
