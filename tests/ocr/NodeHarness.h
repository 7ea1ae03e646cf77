// Builds one node from its configuration text and runs it over a stream the test fills.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "graph/Node.h"

namespace vindral::test {

class NodeHarness {
 public:
  /// `config` is the node's JSON object, "nodeType" included. The node is null when its init failed.
  explicit NodeHarness(const std::string& config, std::vector<std::string> inputs = {},
                       std::vector<std::string> outputs = {"out"}, std::vector<MultipleOutput> typed = {})
      : m_inputs(std::move(inputs)), m_outputs(std::move(outputs)), m_typed(std::move(typed)) {
    Json::Value root;
    std::string errors;
    const std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    EXPECT_TRUE(reader->parse(config.data(), config.data() + config.size(), &root, &errors)) << errors;
    ConfigMap map;
    jsonObjectToMap(root, map);
    node = createNode(map);
    if (node) node->setErrorMsg(error);
  }

  /// Reads the run parameters and runs the node as the executor does.
  int run(DataStream& stream, DataStream* runParams = nullptr) {
    error->clear();
    DataStream none;
    const int read = node->readRunParams(runParams ? *runParams : none);
    if (read != 0) return read;
    node->setInputNames(m_inputs);
    node->setOutputNames(m_outputs);
    node->setMultipleOutput(m_typed);
    return node->forwrad(stream);
  }

  std::string errorText() const { return error->text(); }

  std::unique_ptr<Node> node;
  std::shared_ptr<ErrorMsg> error = std::make_shared<ErrorMsg>();

 private:
  std::vector<std::string> m_inputs;
  std::vector<std::string> m_outputs;
  std::vector<MultipleOutput> m_typed;
};

/// A copy of the value of kind T under `name`; a failed expectation and a default value when there is none.
template <class T>
T valueAt(const DataStream& stream, const std::string& name) {
  T value{};
  EXPECT_TRUE(stream.get(name, value)) << "no value of the expected kind under " << name;
  return value;
}

/// An InputData record of an image's size, with no pixels.
inline InputData sizeRecord(int width, int height) {
  InputData record;
  record.width = width;
  record.height = height;
  record.channel = 1;
  return record;
}

}  // namespace vindral::test
