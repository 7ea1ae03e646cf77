// The executor: the order in which a graph's nodes run, and the value names each one reads and writes.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "graph/Node.h"

namespace vindral {

class Executor {
 public:
  Executor() = default;
  Executor(const Executor&) = delete;
  Executor& operator=(const Executor&) = delete;
  /// Reads the execution order and the value wiring of `executorConfig`. 0 or 6.
  virtual int init(const std::vector<std::shared_ptr<Node>>& nodes, const ConfigMap& executorConfig) = 0;
  /// Runs the nodes in order over `stream`. 0 or the first non-zero result of a node.
  virtual int run(DataStream& stream) = 0;
  virtual ~Executor() = default;

  void setErrorMsg(std::shared_ptr<ErrorMsg> holder) { errorMsg = std::move(holder); }
  /// The node whose operations run at the moment, or null between runs.
  const Node* runningNode() const { return m_running; }

 protected:
  std::shared_ptr<ErrorMsg> errorMsg;
  const Node* m_running = nullptr;
};

/// Runs a sequence that starts with a StartNode and ends with a FinalNode, once per run, giving the nodes a
/// fresh side stream for run parameters. The value names of every step are resolved once, at init.
class SequentialExecutor final : public Executor {
 public:
  int init(const std::vector<std::shared_ptr<Node>>& nodes, const ConfigMap& executorConfig) override;
  int run(DataStream& stream) override;

  /// The string elements of `key` in the node's "dataStream" entry, up to the first element that is not one.
  std::vector<std::string> getStrVec(const std::string& nodeName, const std::string& key) const;
  /// The records of `key` in the node's "dataStream" entry, up to the first malformed one.
  std::vector<MultipleOutput> getMultipleOutput(const std::string& nodeName, const std::string& key) const;

 private:
  struct Step {
    std::shared_ptr<Node> node;
    std::vector<std::string> inputs;
    std::vector<std::string> outputs;
    std::vector<MultipleOutput> multipleOutputs;
  };

  int initSequential(const ConfigMap& executorConfig);
  int initDataStream(const ConfigMap& executorConfig);
  void sortNodesTopological(const std::vector<std::shared_ptr<Node>>& nodes);
  template <class... Args>
  int fail(int code, Site site, const Args&... args) const {
    return report(errorMsg.get(), "SequentialExecutor", code, site, args...);
  }

  std::deque<std::shared_ptr<Node>> m_topoSortNode;
  std::vector<std::string> sequence;
  std::map<std::string, ConfigMap> dataStreamConfig;
  std::vector<Step> m_steps;  ///< m_topoSortNode with each node's value names
};

}  // namespace vindral
