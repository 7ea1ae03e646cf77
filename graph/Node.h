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
  /// A further condition on a value that its getter accepted (a side other than 0, four elements, ...).
  template <class T>
  using Accepted = std::type_identity_t<bool (*)(const T&)>;

  /// One parameter for readParams: its key, where it goes, its default (none for a required key), the
  /// message reported when its getter refuses the value or the value fails `accepted`, and that condition.
  template <class T>
  struct Param {
    const char* key;
    T* target;
    std::optional<Json::Value> fallback;
    Site failed;
    Accepted<T> accepted = nullptr;
  };

  template <class T>
  static Param<T> required(const char* key, T& target, Site failed, Accepted<T> accepted = nullptr) {
    return {key, &target, std::nullopt, failed, accepted};
  }
  template <class T, class D>
  static Param<T> optional(const char* key, T& target, const D& fallback, Site failed,
                           Accepted<T> accepted = nullptr) {
    return {key, &target, toJson(fallback), failed, accepted};
  }

  /// Declares the parameters, merges `config` into a new NodeParams (reporting `mergeFailed` when a required
  /// key is missing) and reads every parameter in the order given, reporting the first that fails.
  template <class... T>
  bool readParams(const ConfigMap& config, Site mergeFailed, const Param<T>&... params) {
    return declareParams(config, mergeFailed, params...) && (readParam(params) && ...);
  }

  /// The first half of readParams: declares and merges without reading, for a node that checks a value
  /// before it reads the next key (each then read with readParam).
  template <class... T>
  bool declareParams(const ConfigMap& config, Site mergeFailed, const Param<T>&... params) {
    ConfigMap defaults;
    std::set<std::string> requiredKeys;
    ((params.fallback ? void(defaults[params.key] = *params.fallback)
                      : void(requiredKeys.insert(params.key))),
     ...);
    nodeParams = std::make_unique<NodeParams>(std::move(defaults), std::move(requiredKeys));
    return nodeParams->merge(config) || initFailed(mergeFailed);
  }

  /// Reads one more declared parameter; reports `failed` when its getter or its condition refuses the value.
  template <class T>
  bool readParam(const Param<T>& param) {
    return (nodeParams->get(param.key, *param.target) &&
            (!param.accepted || param.accepted(*param.target))) ||
           initFailed(param.failed);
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

  /// Stores `value` under every output name; 0.
  template <class T>
  int storeOutputs(DataStream& stream, T value) const {
    for (size_t i = 0; i < outputNames.size(); ++i) {
      if (i + 1 == outputNames.size())
        stream.set(outputNames[i], std::move(value));
      else
        stream.set(outputNames[i], value);
    }
    return 0;
  }

  std::unique_ptr<NodeParams> nodeParams;
  std::string name;
  std::vector<std::string> inputNames;
  std::vector<std::string> outputNames;
  std::vector<MultipleOutput> multipleOutput;
  std::shared_ptr<ErrorMsg> errorMsg;

 private:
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
