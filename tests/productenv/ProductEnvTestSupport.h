// What the product-environment tests share: environment variables set for one test, hive files.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/registry.h"
#include "platform/text.h"
#include "support/TestSupport.h"
#include "support/TestSystem.h"

namespace vindral::test {

/// Sets (or, with nothing, unsets) one environment variable and restores it on destruction.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::optional<std::string>& value) : m_name(name) {
    if (const char* old = std::getenv(name)) m_old = old;
    setVariable(name, value);
  }
  ~ScopedEnv() { setVariable(m_name, m_old); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* m_name;
  std::optional<std::string> m_old;
};

/// A hive file `name` in `dir` holding `content` (see platform/registry.h for the form).
inline platform::RegistryHive writeHive(const TempDir& dir, const std::string& name,
                                        const std::string& content) {
  return platform::RegistryHive::loadFile(dir.write(name, content).u16string());
}

/// UTF-8 for messages.
inline std::string narrow(std::u16string_view text) {
  return platform::utf16ToUtf8(text);
}

}  // namespace vindral::test
