#include "graph/ModelManager.h"

#include <mutex>

#include "platform/module.h"
#include "platform/path.h"

namespace vindral {

std::u16string getModuleFolder() {
  static std::mutex mutex;
  static std::u16string folder;
  const std::lock_guard lock(mutex);
  if (folder.empty()) {
    const std::u16string path = platform::ownModulePath();
    size_t cut = path.size();
    while (cut > 0 && !platform::isSeparator(path[cut - 1])) --cut;
    // A path without a separator, or one whose only separator is the root's, gives no folder.
    if (cut > 1) folder = path.substr(0, cut - 1);
  }
  return folder;
}

int32_t loadKitObject(std::u16string_view path, std::u16string_view moduleName, const KitClassId& classId,
                      void** out) {
  platform::Module module = platform::Module::findLoaded(platform::moduleFileName(moduleName));
  if (!module) {
    if (platform::isRelativePath(path)) return kUnexpectedFailure;
    // Loaded with its own folder searched first for its dependencies, without changing the process's
    // search directory, which the host's other threads load with too.
    module = platform::Module::load(path);
    if (!module) return kUnexpectedFailure;
  }
  const auto entry = reinterpret_cast<GetKitClassObjectFn>(module.symbol(kGetKitClassObjectName));
  if (!entry) return kUnexpectedFailure;
  module.keep();
  entry(&classId, out);
  return 0;
}

}  // namespace vindral
