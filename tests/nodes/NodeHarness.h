// Building one node from configuration text and running it on a stream of the test's own.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "graph/Node.h"
#include "support/TestSupport.h"

namespace vindral::test {

/// One node, its stream and its error holder. The node reads "in" and writes "out" unless told otherwise.
class NodeRun {
 public:
  /// Creates the node from a JSON object's text; `node()` is null when its init failed.
  explicit NodeRun(const std::string& config, std::vector<std::string> inputs = {"in"},
                   std::vector<std::string> outputs = {"out"});

  Node* node() const { return m_node.get(); }
  /// Runs the node once; its result.
  int forwrad();
  /// The held error text, empty when none.
  std::string error() const { return m_errors->text(); }
  /// The matrix under `name`, or an empty one.
  cv::Mat mat(const std::string& name = "out") const;

  DataStream stream;

 private:
  std::unique_ptr<Node> m_node;
  std::shared_ptr<ErrorMsg> m_errors = std::make_shared<ErrorMsg>();
};

/// The members of a JSON object's text; the test fails on text that does not parse.
ConfigMap configFrom(const std::string& json);

/// Whether two matrices have the same size, type and elements.
bool sameMat(const cv::Mat& a, const cv::Mat& b);

}  // namespace vindral::test
