// Nodes of the inference room built from configuration text and driven over a data stream of their own.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "graph/Node.h"

namespace vindral::test {

/// One node made from the members of its configuration object, wired to the given names, holding its
/// errors in `errors`.
class NodeHarness {
 public:
  /// `config` is a JSON object with "nodeType"; false from created() when the factory refused it.
  NodeHarness(const std::string& config, std::vector<std::string> inputs, std::vector<std::string> outputs) {
    Json::Value root;
    EXPECT_TRUE(Json::Reader().parse(config, root)) << config;
    ConfigMap map;
    jsonObjectToMap(root, map);
    node = createNode(map);
    if (!node) return;
    node->setErrorMsg(errors);
    node->setInputNames(inputs);
    node->setOutputNames(outputs);
  }

  bool created() const { return node != nullptr; }
  int run() { return node->forwrad(stream); }
  std::string error() const { return errors->text(); }

  std::unique_ptr<Node> node;
  std::shared_ptr<ErrorMsg> errors = std::make_shared<ErrorMsg>();
  DataStream stream;
};

/// A record over a copy of `values`.
template <class T>
ZETensor tensorOf(const std::vector<T>& values, std::initializer_list<int32_t> dims,
                  int64_t elemSize = sizeof(T)) {
  ZETensor record;
  std::copy(dims.begin(), dims.end(), record.params.dims);
  record.params.elemSize = elemSize;
  record.data = SharedBuffer::allocate(values.size() * sizeof(T));
  if (!values.empty()) std::memcpy(record.data.data(), values.data(), values.size() * sizeof(T));
  return record;
}

/// The values of a record's buffer.
template <class T>
std::vector<T> valuesOf(const ZETensor& record) {
  const T* begin = record.data.as<const T>();
  return std::vector<T>(begin, begin + record.data.size() / sizeof(T));
}

}  // namespace vindral::test
