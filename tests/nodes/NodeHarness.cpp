#include "nodes/NodeHarness.h"

#include <gtest/gtest.h>

namespace vindral::test {

ConfigMap configFrom(const std::string& json) {
  Json::Value root;
  EXPECT_TRUE(Json::Reader().parse(json, root)) << json;
  ConfigMap config;
  jsonObjectToMap(root, config);
  return config;
}

NodeRun::NodeRun(const std::string& config, std::vector<std::string> inputs, std::vector<std::string> outputs)
    : m_node(createNode(configFrom(config))) {
  if (!m_node) return;
  m_node->setErrorMsg(m_errors);
  m_node->setInputNames(inputs);
  m_node->setOutputNames(outputs);
}

int NodeRun::forwrad() {
  return m_node->forwrad(stream);
}

cv::Mat NodeRun::mat(const std::string& name) const {
  cv::Mat value;
  stream.getMat(name, value);
  return value;
}

bool sameMat(const cv::Mat& a, const cv::Mat& b) {
  if (a.size != b.size || a.type() != b.type()) return false;
  if (a.empty()) return true;
  cv::Mat difference;
  cv::compare(a.reshape(1), b.reshape(1), difference, cv::CMP_NE);
  return cv::countNonZero(difference) == 0;
}

}  // namespace vindral::test
