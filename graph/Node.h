// The base of every node, and the factory that creates nodes by type name.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "graph/Config.h"
#include "graph/DataStream.h"
#include "graph/ErrorMsg.h"
#include "graph/NodeType.h"
#include "graph/Report.h"
#include "vindral.h"

namespace vindral {

/// One kind of result of a node with several: the names it is written under, and which result it is.
struct MultipleOutput {
  std::vector<std::string> name;
  std::string type;  ///< "text", "twoDimIntArray", "float", ...
};

/// A processing step of a graph.
///
/// Life of a node: the factory builds it and calls `init` with the members of its configuration object;
/// `init` declares and reads the parameters (readParams) and reports a failure by log only, since the node
/// has no error holder yet. The graph then names it (setName) and shares its error holder. Before every
/// `forwrad` the executor calls readRunParams, sets the input and output names and the multiple outputs
/// afresh, and after it publishRunParams; the first non-zero result stops the run. `forwrad` takes its inputs
/// out of the stream, works, and stores each result under every output name; what it took stays out if it
/// fails. A node is used by one thread at a time.
class Node {
 public:
  Node() = default;
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;
  virtual ~Node() = default;

  virtual bool init(const ConfigMap& config);
  virtual int forwrad(DataStream& stream) = 0;
  /// The class's NodeType id.
  virtual int getType() const = 0;
  virtual int readRunParams(DataStream& runParams);
  virtual int publishRunParams(DataStream& runParams);
  virtual void setName(std::string nodeName);
  virtual std::string getName() const;
  virtual void setInputNames(const std::vector<std::string>& names);
  virtual void setOutputNames(const std::vector<std::string>& names);
  virtual void setMultipleOutput(const std::vector<MultipleOutput>& outputs);

  /// Shares the graph's error holder.
  void setErrorMsg(std::shared_ptr<ErrorMsg> holder) { errorMsg = std::move(holder); }
  const std::string& nodeName() const { return name; }

 protected:
  /// A further condition on a value that its getter accepted (a side other than 0, four elements, ...). A
  /// number or a flag comes by value, anything else by reference.
  template <class T>
  using Accepted = bool (*)(std::conditional_t<std::is_scalar_v<T>, T, const T&>);

  /// A key's further condition and what is reported when its value fails it: the key's own message unless
  /// another is given.
  template <class T>
  struct Condition {
    Condition() = default;
    // Implicit, so that a key names its condition alone.
    Condition(Accepted<T> test) : accepted(test) {}
    Condition(Accepted<T> test, Site failed) : accepted(test), refused(failed) {}

    Accepted<T> accepted = nullptr;
    std::optional<Site> refused;
  };

  /// One parameter for readParams: its key, where it goes, its default (none for a required key), the
  /// message reported when its getter refuses the value, and its further condition.
  template <class T>
  struct Param {
    const char* key;
    T* target;
    std::optional<Json::Value> fallback;
    Site failed;
    Condition<T> condition;
  };

  template <class T>
  static Param<T> required(const char* key, T& target, Site failed,
                           std::type_identity_t<Condition<T>> condition = {}) {
    return {key, &target, std::nullopt, failed, condition};
  }
  template <class T, class D>
  static Param<T> optional(const char* key, T& target, const D& fallback, Site failed,
                           std::type_identity_t<Condition<T>> condition = {}) {
    return {key, &target, toJson(fallback), failed, condition};
  }

  /// A condition across the values read before it (a crop size that its mode needs, ...), tested where it
  /// stands among the parameters; `failed` is reported when `holds` answers false.
  template <class F>
  struct Check {
    F holds;
    Site failed;
  };
  template <class F>
  static Check<F> check(F holds, Site failed) {
    return {holds, failed};
  }

  /// Declares the parameters, merges `config` into a new NodeParams (reporting `mergeFailed` when a required
  /// key is missing), then reads every parameter and tests every check in the order given, reporting the
  /// first that fails. A key's condition is tested as soon as its value is read.
  template <class... Items>
  bool readParams(const ConfigMap& config, Site mergeFailed, const Items&... items) {
    ConfigMap defaults;
    std::set<std::string> requiredKeys;
    (declare(items, defaults, requiredKeys), ...);
    nodeParams = std::make_unique<NodeParams>(std::move(defaults), std::move(requiredKeys));
    if (!nodeParams->merge(config)) return initFailed(mergeFailed);
    return (readItem(items) && ...);
  }

  /// Reads the run parameter `key` into `target`: Result_Success, or Result_Failed (nothing reported) when
  /// the run parameters hold no value of its kind under the key.
  template <class T>
  static int readRunParam(DataStream& runParams, const std::string& key, T& target) {
    return runParams.get(key, target) ? Result_Success : Result_Failed;
  }
  /// Publishes `value` as the run parameter `key` unless the key is empty; Result_Success.
  template <class T>
  static int publishRunParam(DataStream& runParams, const std::string& key, const T& value) {
    if (!key.empty()) runParams.set(key, value);
    return Result_Success;
  }

  /// Reports a failure of `forwrad` (or another run-time operation) and returns `code`.
  template <class... Args>
  int fail(int code, Site site, const Args&... args) const {
    return report(errorMsg.get(), nodeClassName(getType()), code, site, args...);
  }
  /// Reports a failure of `init`; always false.
  template <class... Args>
  bool initFailed(Site site, const Args&... args) const {
    report(errorMsg.get(), nodeClassName(getType()), 0, site, args...);
    return false;
  }

  /// Stores `value` under every output name; Result_Success.
  template <class T>
  int storeOutputs(DataStream& stream, T value) const {
    if (outputNames.empty()) return Result_Success;
    // A copy to every name but the last, which takes the value itself.
    for (size_t i = 0; i + 1 < outputNames.size(); ++i) stream.set(outputNames[i], value);
    stream.set(outputNames.back(), std::move(value));
    return Result_Success;
  }

  /// One result for storeTypedOutputs: the multiple-output type it is stored under, and the value.
  template <class T>
  struct Typed {
    const char* type;
    const T& value;
  };
  template <class T>
  static Typed<T> typed(const char* type, const T& value) {
    return {type, value};
  }
  /// Stores each result under every name of each multiple output of its type, output by output in their
  /// order; Result_Success.
  template <class... T>
  int storeTypedOutputs(DataStream& stream, const Typed<T>&... results) const {
    for (const MultipleOutput& output : multipleOutput)
      for (const std::string& target : output.name)
        ((output.type == results.type ? stream.set(target, results.value) : void()), ...);
    return Result_Success;
  }

  std::unique_ptr<NodeParams> nodeParams;
  std::string name;
  std::vector<std::string> inputNames;
  std::vector<std::string> outputNames;
  std::vector<MultipleOutput> multipleOutput;
  std::shared_ptr<ErrorMsg> errorMsg;

 private:
  template <class T>
  static void declare(const Param<T>& param, ConfigMap& defaults, std::set<std::string>& requiredKeys) {
    if (param.fallback)
      defaults[param.key] = *param.fallback;
    else
      requiredKeys.insert(param.key);
  }
  template <class F>
  static void declare(const Check<F>&, ConfigMap&, std::set<std::string>&) {}

  template <class T>
  bool readItem(const Param<T>& param) {
    if (!nodeParams->get(param.key, *param.target)) return initFailed(param.failed);
    const Condition<T>& condition = param.condition;
    if (condition.accepted && !condition.accepted(*param.target))
      return initFailed(condition.refused.value_or(param.failed));
    return true;
  }
  template <class F>
  bool readItem(const Check<F>& item) {
    return item.holds() || initFailed(item.failed);
  }

  template <class D>
  static Json::Value toJson(const D& value) {
    if constexpr (std::is_same_v<D, Json::Value>)
      return value;
    else if constexpr (std::is_same_v<D, bool>)
      return Json::Value(value);
    else if constexpr (std::is_floating_point_v<D>)
      return Json::Value(static_cast<double>(value));
    else if constexpr (std::is_integral_v<D>)
      return Json::Value(static_cast<Json::Int64>(value));
    else if constexpr (std::is_convertible_v<D, std::string>)
      return Json::Value(std::string(value));
    else {
      Json::Value array(Json::arrayValue);
      for (const auto& element : value) array.append(toJson(element));
      return array;
    }
  }
};

/// Builds nodes of one class. Constructing an item registers it under its id (a later item replaces an
/// earlier one); destroying it removes it. Items are static objects of the nodes' sources, so registration
/// happens while the library loads, before any graph exists.
class FactoryItemBase_Node {
 public:
  explicit FactoryItemBase_Node(int typeId);
  FactoryItemBase_Node(const FactoryItemBase_Node&) = delete;
  FactoryItemBase_Node& operator=(const FactoryItemBase_Node&) = delete;
  virtual ~FactoryItemBase_Node();
  /// A new node that has read `config`, or null when its init failed.
  virtual std::unique_ptr<Node> create(const ConfigMap& config) const = 0;

  const int id;
};

template <class T>
class FactoryItem_Node final : public FactoryItemBase_Node {
 public:
  explicit FactoryItem_Node(int typeId) : FactoryItemBase_Node(typeId) {}
  std::unique_ptr<Node> create(const ConfigMap& config) const override {
    auto node = std::make_unique<T>();
    if (!node->init(config)) return nullptr;
    return node;
  }
};

/// The registered items by id.
const std::map<int, const FactoryItemBase_Node*>& nodeRegistry();

/// The node that the configuration's "nodeType" names, or null (unknown or non-string type, no class, or a
/// failed init). Logs nothing itself.
std::unique_ptr<Node> createNode(const ConfigMap& config);

}  // namespace vindral
