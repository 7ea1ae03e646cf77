// Drives one node created from configuration text over a stream of its own.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "graph/Node.h"

namespace vindral::test {

/// A node made by the factory from a JSON object's text, with its own stream and error holder.
class NodeUnderTest {
 public:
  explicit NodeUnderTest(const std::string& configText);

  /// Whether the factory made the node (its init succeeded).
  explicit operator bool() const { return m_node != nullptr; }
  Node& node() { return *m_node; }

  /// Sets the value names and calls forwrad on `stream`; its result.
  int run(const std::vector<std::string>& inputs = {"in"}, const std::vector<std::string>& outputs = {"out"});
  /// The matrix under `name` in the stream, or an empty one.
  cv::Mat mat(const std::string& name = "out") const;
  /// The held error text, empty when none.
  std::string error() const { return m_errors->held() ? m_errors->text() : ""; }

  DataStream stream;

 private:
  std::unique_ptr<Node> m_node;
  std::shared_ptr<ErrorMsg> m_errors = std::make_shared<ErrorMsg>();
};

/// The members of a JSON object's text; the test fails on text that does not parse.
ConfigMap configFrom(const std::string& text);

/// Whether creating a node from `configText` fails and logs exactly `message` first.
bool initFailsWith(const std::string& configText, const std::string& message);

/// The matrix's elements as doubles, row by row, channels interleaved.
std::vector<double> elements(const cv::Mat& matrix);

/// Whether two matrices have the same size, type and elements.
bool sameMat(const cv::Mat& a, const cv::Mat& b);

}  // namespace vindral::test
