// Drives one node as a graph would: made by the factory from its configuration text, then run over a
// stream of its own with the executor's steps. Every node test of every room uses it.
#pragma once

#include <cstring>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "graph/Node.h"

namespace vindral::test {

/// The members of a JSON object's text; the test fails on text that does not parse.
ConfigMap configFrom(const std::string& text);

/// A node made by the factory from a JSON object's text ("nodeType" included), wired to the given names,
/// with its own data stream, run parameters and error holder.
class NodeHarness {
 public:
  explicit NodeHarness(const std::string& config, std::vector<std::string> inputs = {"in"},
                       std::vector<std::string> outputs = {"out"}, std::vector<MultipleOutput> typed = {});

  /// Whether the factory made the node (its init succeeded).
  explicit operator bool() const { return m_node != nullptr; }
  Node& node() { return *m_node; }

  /// One step of a run, as the executor takes it: reads `runParams`, sets the names, calls forwrad on
  /// its stream and, when that succeeds, publishes into `runParams`. The first non-zero result. As in a
  /// graph, the error holder keeps the first error until the test clears it.
  int run() { return run(stream); }
  /// The same over a stream that several nodes share, as the nodes of a graph do.
  int run(DataStream& data);
  /// Wires the node to these names from now on, then runs it.
  int run(std::vector<std::string> inputs, std::vector<std::string> outputs = {"out"});

  /// The matrix under `name` in the stream, or an empty one.
  cv::Mat mat(const std::string& name = "out") const;
  /// The held error text, empty when none.
  std::string error() const { return m_errors->text(); }
  /// Empties the error holder, as a graph does when it is given an input.
  void clearError() { m_errors->clear(); }

  DataStream stream;
  /// What the node reads before its step and publishes after it; fill it as earlier nodes would.
  DataStream runParams;

 private:
  std::unique_ptr<Node> m_node;
  std::shared_ptr<ErrorMsg> m_errors = std::make_shared<ErrorMsg>();
  std::vector<std::string> m_inputs;
  std::vector<std::string> m_outputs;
  std::vector<MultipleOutput> m_typed;
};

/// A configuration that the factory must refuse, and the one error record its init logs.
struct InitRefusal {
  std::string config;   ///< the node's JSON object, "nodeType" included
  std::string message;  ///< the record's exact text
  /// The class whose init reports it (without the namespace), when it is not the node type's name.
  std::string className = {};
};

/// For each case: the factory makes no node, and logs exactly one record, at error level, with the case's
/// text, from `vindral::<class>::init`. A failure quotes the case's configuration.
void expectInitRefusals(std::span<const InitRefusal> cases);
inline void expectInitRefusals(std::initializer_list<InitRefusal> cases) {
  expectInitRefusals(std::span<const InitRefusal>(cases.begin(), cases.size()));
}

/// A copy of the value of kind T under `name`; a failed expectation and a default value when there is none.
template <class T>
T valueAt(const DataStream& stream, const std::string& name) {
  T value{};
  EXPECT_TRUE(stream.get(name, value)) << "no value of the expected kind under " << name;
  return value;
}

/// The matrix's elements as doubles, row by row, channels interleaved.
std::vector<double> elements(const cv::Mat& matrix);

/// Whether two matrices have the same size, type and elements.
bool sameMat(const cv::Mat& a, const cv::Mat& b);

/// An InputData record of an image's size, with no pixels.
InputData sizeRecord(int width, int height);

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
