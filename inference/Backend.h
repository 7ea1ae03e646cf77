// The protocol between the inference node and an inference runtime.
#pragma once

#include <memory>
#include <string>

#include "graph/ErrorMsg.h"
#include "graph/Report.h"
#include "graph/VarValue.h"

namespace vindral {

/// Backend results, apart from the node's result codes.
enum BackendResult : int {
  BackendResult_Success = 1,
  BackendResult_RuntimeFailed =
      2,                          ///< a file not read, a runtime object not made, a runtime error, not loaded
  BackendResult_BadArgument = 3,  ///< an empty path, empty content, a wrong input count
  BackendResult_InputFailed = 4,  ///< the input tensors could not be prepared
  BackendResult_RunFailed = 5,    ///< the model run failed
};

/// Which runtime an inference node's "backendType" names.
enum BackendType : int {
  BackendType_TensorFlowLite = 0,
  BackendType_OpenVino = 3,
};

/// What a backend loads; built anew for every load attempt.
struct BackendParams {
  std::u16string modelPath;
  std::u16string paramsPath;  ///< the weights file; empty when only one file was named
  int precision = 0;
  int numThreads = 1;
};

/// A model inside one runtime. Calling order: init until it answers success, then per run infer and, only
/// after infer succeeded, getOutputsTensors. A backend never frees or keeps input data beyond infer. Used by
/// one thread at a time.
class backend {  // lower case: the name the backends' protocol gives it
 public:
  explicit backend(std::shared_ptr<ErrorMsg> holder) : errorMsg(std::move(holder)) {}
  backend(const backend&) = delete;
  backend& operator=(const backend&) = delete;
  virtual ~backend() = default;

  /// Appends one record per model output, each with a new buffer; 1, or 0 after a reported failure (records
  /// appended before it stay).
  virtual int getOutputsTensors(TensorVec& outputs) = 0;

  /// Loads the model once; later calls report that it is loaded and succeed.
  int init(const BackendParams& params);
  /// Runs the loaded model on `inputs`, bound by position.
  int infer(const TensorVec& inputs);

  bool loaded() const { return modelLoaded; }

 protected:
  virtual int initInternal(const BackendParams& params) = 0;
  virtual int inferInternal(const TensorVec& inputs) = 0;

  /// Logs and holds the message under "vindral::<owner>::<operation>" and returns `code`.
  template <class... Args>
  int fail(const char* owner, int code, Site site, const Args&... args) const {
    return report(errorMsg.get(), owner, code, site, args...);
  }

  std::shared_ptr<ErrorMsg> errorMsg;
  bool modelLoaded = false;
};

/// Makes backends of one type. Constructing an item registers it under its type (a later item replaces an
/// earlier one, and destroying it removes it); the runtimes' sources hold one each as a static object.
class BackendFactory {
 public:
  using Make = std::unique_ptr<backend> (*)(std::shared_ptr<ErrorMsg> holder);
  BackendFactory(int type, Make make);
  BackendFactory(const BackendFactory&) = delete;
  BackendFactory& operator=(const BackendFactory&) = delete;
  ~BackendFactory();

 private:
  friend std::unique_ptr<backend> createBackend(int type, std::shared_ptr<ErrorMsg> holder);
  int m_type;
  Make m_make;
};

/// The Make of BackendFactory for the backend class T.
template <class T>
std::unique_ptr<backend> makeBackend(std::shared_ptr<ErrorMsg> holder) {
  return std::make_unique<T>(std::move(holder));
}

/// A new, unloaded backend of `type` sharing `holder`, or null for a type that no runtime registered.
std::unique_ptr<backend> createBackend(int type, std::shared_ptr<ErrorMsg> holder);

}  // namespace vindral
