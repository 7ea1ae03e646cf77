// Shared harness of the tests: temporary folders, configuration files, a log that records, and a probe node.
#pragma once

#include <filesystem>

#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <vector>

#include "graph/Logging.h"
#include "graph/Node.h"
#include "vindral.h"

namespace vindral::test {

/// `bytes` of read-write memory that end right at an inaccessible page, so that reading one byte past them
/// faults. Empty (data() null) when the system refuses.
class GuardedBytes {
 public:
  explicit GuardedBytes(size_t bytes);
  ~GuardedBytes();
  GuardedBytes(const GuardedBytes&) = delete;
  GuardedBytes& operator=(const GuardedBytes&) = delete;

  unsigned char* data() const { return m_data; }
  size_t size() const { return m_size; }

 private:
  void* m_mapping = nullptr;
  size_t m_mappingSize = 0;
  unsigned char* m_data = nullptr;
  size_t m_size = 0;
};

/// A fresh folder, removed with everything in it at the end of the test.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return m_path; }
  std::u16string wide() const { return m_path.u16string(); }
  /// Writes `content` to `name` inside the folder (folders on the way are made); its full path.
  std::filesystem::path write(const std::string& name, const std::string& content) const;

 private:
  std::filesystem::path m_path;
};

/// Records every log record while it lives; the front end writes through it at every level.
class CapturedLog final : public LogTarget {
 public:
  struct Entry {
    int level;
    std::string function;
    std::string module;
    std::string text;
  };

  CapturedLog();
  ~CapturedLog();
  bool shouldLog(int) const noexcept override { return true; }
  void write(const LogRecord& record) noexcept override;
  std::vector<Entry> entries() const;
  /// Whether some record has exactly this text.
  bool has(const std::string& text) const;

 private:
  mutable std::mutex m_mutex;
  std::vector<Entry> m_entries;
  LogTarget* m_previous;
};

/// Makes "LoadModelNode", which names no class, create a probe node while it lives. The probe's "action":
///   "emit": stores the value of "value" under every output name, as the kind named by "kind" ("floats",
///           "table", "boxes", "text", "bool", "int", "float", "tensor", "mat");
///   "copyInput": stores a copy of the record under input 0 under every output name;
///   "imageToMat": the 8-bit image record under input 0 as a float matrix of its channels;
///   "wordsToInts": the words of the record under input 0 as an int list;
///   "count": adds 1 to an int under output 0;
///   "fail": reports "probe failed with %d" and returns "code";
///   "throw": throws std::bad_alloc for "value" "bad_alloc", else a std::runtime_error with the text "value".
/// "runParamIn" names a float the node needs from the run parameters; "runParamOut" one it publishes.
/// "throwAtInit" makes its init throw a std::runtime_error with that text.
class ProbeNodeRegistration {
 public:
  ProbeNodeRegistration();
  ~ProbeNodeRegistration();

 private:
  std::unique_ptr<FactoryItemBase_Node> m_item;
};

/// Writes `config` into `dir` and creates a graph from it with `dir` as the one resource directory.
int createGraphFrom(const TempDir& dir, const std::string& config, GraphInterface** graph);

/// The JSON value of `text`, read as the library reads configurations; the test fails on text that does not
/// parse.
Json::Value jsonFrom(const std::string& text);

/// A configuration of a start node, the given nodes and a final node releasing `release`, in that order.
/// `nodes` and `wiring` are JSON members ("name": {...}) without the surrounding braces.
std::string sequenceConfig(const std::vector<std::string>& order, const std::string& nodes,
                           const std::string& wiring, const std::string& release = "");

/// A test that builds one graph at a time from configuration text, with the probe node registered and the
/// log recorded.
class GraphTest : public ::testing::Test {
 protected:
  ~GraphTest() override { destroyGraph(&graph); }
  /// Replaces the graph by one created from `config` with `dir` as its resource directory; the result.
  int create(const std::string& config);
  /// The output names as getOutputCount and getOutputName list them now.
  std::vector<std::string> outputs();

  TempDir dir;
  ProbeNodeRegistration probe;
  CapturedLog log;
  GraphInterface* graph = nullptr;
};

/// The held error text of a graph.
std::string errorText(GraphInterface& graph);

/// An image description over caller bytes.
InputDesc imageDesc(const void* data, int height, int width, int channel, int stride = 0, int dim0 = 1);
InputDesc textDesc(const char16_t* text, int length);
InputDesc wordsDesc(const int32_t* words, int length);

}  // namespace vindral::test
