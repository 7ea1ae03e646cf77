// The graph behind the caller's GraphInterface.
#pragma once

#include <exception>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "graph/Config.h"
#include "graph/DataStream.h"
#include "graph/ErrorMsg.h"
#include "graph/Executor.h"
#include "graph/ModelManagerKit.h"
#include "graph/Node.h"
#include "vindral.h"

namespace vindral {

/// A graph: its resource files, its nodes and executor, its values and its error holder. Created and
/// destroyed through the exported functions; used by one thread at a time. Every slot is an exception
/// barrier: out of memory answers 4, any other exception 8, each reported with the node it came from, and the
/// graph stays usable.
class Graph final : public GraphInterface {
 public:
  Graph() = default;
  ~Graph();

  /// Creation from resource directories and a configuration file. 0 or 1.
  int init(const char16_t* const* directories, int count, const char16_t* path);
  /// Creation through the model-manager component for `name`. 0 or 1.
  int init(const char* name);

  void destroy() override;
  int32_t setInput(const char* name, const InputDesc* desc) override;
  int32_t removeInput(const char* name) override;
  int32_t run() override;
  int32_t getInputShape(const char* name, int32_t* height, int32_t* width, int32_t* channel,
                        int32_t* dim0) override;
  int32_t getOutputSize(const char* name, int32_t* size) override;
  int32_t getOutputImage(const char* name, void* destination) override;
  int32_t getOutputWString(const char* name, void* destination) override;
  int32_t getOutputFloats(const char* name, float* destination) override;
  int32_t getOutputInts(const char* name, int32_t* destination) override;
  int32_t getInt(const char* name, int32_t* value) override;
  int32_t getFloat(const char* name, float* value) override;
  int32_t getBool(const char* name, bool* value) override;
  int32_t getOutputByteSize(const char* name, int32_t* bytes) override;
  int32_t getOutput(const char* name, void* destination) override;
  int32_t getOutputCount(int32_t* count) override;
  int32_t getOutputNameLength(int32_t index, int32_t* length) override;
  int32_t getOutputName(int32_t index, char* destination) override;
  int32_t getErrorMsgLength(size_t* length) override;
  int32_t getErrorMsg(char* destination) override;
  int32_t reserved20() override { return 0; }
  int32_t reserved21() override { return 0; }

  /// Runs `body` behind the graph's exception barrier: its result, or 4 for out of memory and 8 for any other
  /// exception, reported with the node it came from (the one being created or run) or the operation.
  template <class F>
  int32_t guarded(const char* operation, F&& body) noexcept {
    try {
      return body();
    } catch (const std::bad_alloc&) {
      return reportException(Result_OutOfMemory, operation, "out of memory");
    } catch (const std::exception& e) {
      return reportException(Result_Failed, operation, e.what());
    } catch (...) {
      return reportException(Result_Failed, operation, "unknown exception");
    }
  }

 private:
  /// One reference to the model manager, released last when the graph goes.
  struct KitReference {
    ModelManagerKit* kit = nullptr;
    ~KitReference() {
      if (kit) kit->release();
    }
  };

  int queryResourcePath();
  int createNodes();
  int initExecutor();
  void addResourceFiles(std::u16string_view directory);
  void removeInputRecord(const char* name);
  /// setInput's work behind its barrier; named so that its reports carry the slot's name.
  struct Unguarded {};
  int32_t setInput(const char* name, const InputDesc* desc, Unguarded);
  int reportException(int code, const char* operation, const char* reason) noexcept;
  template <class... Args>
  int fail(int code, Site site, const Args&... args) {
    return report(errorMsg.get(), "Graph", code, site, args...);
  }

  KitReference modelManager;
  std::string appName;
  std::set<std::string, std::less<>> inputNameSet;
  std::u16string configPath;
  ConfigMap config;
  std::map<std::string, std::u16string> resourcePaths;
  std::vector<std::string> outputNameList;
  std::vector<std::shared_ptr<Node>> nodes;
  std::vector<std::string> inputList;
  std::shared_ptr<Executor> executor;
  std::shared_ptr<ErrorMsg> errorMsg;
  DataStream stream;
  std::string m_creatingNode;  ///< the member name whose node is being created, empty between nodes
  bool m_inExecutor = false;   ///< the executor is running nodes
};

}  // namespace vindral
