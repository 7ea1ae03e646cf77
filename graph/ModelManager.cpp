#include "graph/ModelManager.h"

#include <mutex>
#include <optional>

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

namespace {

/// The module search directory is process-wide: one loader at a time saves, changes and restores it.
std::mutex& searchDirectoryMutex() {
  static std::mutex mutex;
  return mutex;
}

platform::Module loadBesideItsDependencies(std::u16string_view path) {
  size_t cut = path.size();
  while (cut > 0 && !platform::isSeparator(path[cut - 1])) --cut;
  const std::u16string folder(path.substr(0, cut > 0 ? cut - 1 : 0));

  const std::lock_guard lock(searchDirectoryMutex());
  const std::optional<std::u16string> saved = platform::moduleSearchDirectory();
  platform::setModuleSearchDirectory(folder);
  platform::Module module = platform::Module::load(path);
  platform::setModuleSearchDirectory(saved);
  return module;
}

}  // namespace

int32_t loadKitObject(std::u16string_view path, std::u16string_view moduleName, const KitClassId& classId,
                      void** out) {
  platform::Module module = platform::Module::findLoaded(platform::moduleFileName(moduleName));
  if (!module) {
    if (platform::isRelativePath(path)) return kUnexpectedFailure;
    module = loadBesideItsDependencies(path);
    if (!module) return kUnexpectedFailure;
  }
  const auto entry = reinterpret_cast<GetKitClassObjectFn>(module.symbol(kGetKitClassObjectName));
  if (!entry) return kUnexpectedFailure;
  module.keep();
  entry(&classId, out);
  return 0;
}

}  // namespace vindral
