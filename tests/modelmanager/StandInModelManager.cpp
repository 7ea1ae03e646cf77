// A stand-in for the suite's model-manager component, for tests. It answers an application name from the
// file "<name>.txt" in the folder named by the environment variable VORMODELMANAGER_APPS, one line each:
//   config PATH   the configuration file
//   dir PATH      a resource directory (in order)
//   nulldir       a null element in the directory array
//   nullarray     answer true without a directory array
//   dims N        make the array N-dimensional
//   lower N       let the array's indices start at N
//   fail          answer false (the strings given so far are still handed over)
// An application without a file is answered false.
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "graph/ModelManagerKit.h"
#include "platform/text.h"

namespace {

using vindral::KitClassId;
using namespace vindral::platform;

/// The application files are UTF-8.
std::u16string widen(const std::string& text) {
  return vindral::platform::utf8ToUtf16(text);
}

class StandInModelManager final : public vindral::ModelManagerKit {
 public:
  int32_t queryInterface(const KitClassId&, void** out) override {
    addRef();
    *out = this;
    return 0;
  }
  uint32_t addRef() override { return ++m_references; }
  uint32_t release() override {
    const uint32_t left = --m_references;
    if (left == 0) delete this;
    return left;
  }

  bool queryModelPaths(const char* appName, AutoArray** directories, AutoString* configPath) override {
    const char* folder = std::getenv("VORMODELMANAGER_APPS");
    if (!folder) return false;
    std::ifstream file(std::string(folder) + "/" + appName + ".txt");
    if (!file) return false;
    std::vector<std::string> paths;
    std::vector<bool> present;
    bool answer = true;
    bool nullArray = false;
    uint32_t dims = 1;
    int32_t lower = 0;
    for (std::string line; std::getline(file, line);) {
      if (line.rfind("config ", 0) == 0)
        *configPath = autoStringAlloc(widen(line.substr(7)));
      else if (line.rfind("dir ", 0) == 0)
        paths.push_back(line.substr(4)), present.push_back(true);
      else if (line == "nulldir")
        paths.emplace_back(), present.push_back(false);
      else if (line == "nullarray")
        nullArray = true;
      else if (line.rfind("dims ", 0) == 0)
        dims = static_cast<uint32_t>(std::stoul(line.substr(5)));
      else if (line == "fail")
        answer = false;
    }
    if (!nullArray) {
      AutoArray* array = autoArrayCreate(dims, lower, static_cast<uint32_t>(paths.size()));
      AutoString* elements = nullptr;
      autoArrayAccess(array, elements);
      for (size_t i = 0; i < paths.size(); ++i)
        if (present[i]) elements[i] = autoStringAlloc(widen(paths[i]));
      autoArrayUnaccess(array);
      *directories = array;
    }
    return answer;
  }

 private:
  std::atomic<uint32_t> m_references{1};
};

}  // namespace

extern "C" __attribute__((visibility("default"))) int32_t QelGetKitClassObject(const KitClassId* classId,
                                                                               void** out) {
  if (!classId || !out || !(*classId == vindral::kModelManagerClassId))
    return static_cast<int32_t>(0x80040111u);
  *out = static_cast<vindral::ModelManagerKit*>(new StandInModelManager());
  return 0;
}
