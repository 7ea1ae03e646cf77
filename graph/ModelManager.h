// Finding and loading the model-manager component.
#pragma once

#include <string>
#include <string_view>

#include "graph/ModelManagerKit.h"

namespace vindral {

/// The platform's "unexpected failure" code, the answer of loadKitObject when it fails.
inline constexpr int32_t kUnexpectedFailure = static_cast<int32_t>(0x8000FFFFu);

/// The folder of the module that holds this library's code, cut at its last separator; empty when it cannot
/// be had whole. Cached after the first success; thread-safe.
std::u16string getModuleFolder();

/// Loads the component `moduleName` (used as is when the process has it loaded already, else from the full
/// `path`; on Windows its dependencies are looked for in the component's folder first) and asks its entry
/// point for `classId`. 0 or kUnexpectedFailure. The component stays loaded for the life of the process.
/// Thread-safe.
int32_t loadKitObject(std::u16string_view path, std::u16string_view moduleName, const KitClassId& classId,
                      void** out);

}  // namespace vindral
