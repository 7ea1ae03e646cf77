#include "platform/PlatformTestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/text.h"
#include "support/TestSupport.h"
#include "support/TestSystem.h"

namespace vindral::test {

ScopedVariable::ScopedVariable(std::u16string name, const std::optional<std::u16string>& value)
    : m_name(std::move(name)) {
  const std::string narrow = platform::utf16ToUtf8(m_name);
  if (const char* old = std::getenv(narrow.c_str())) m_old = platform::utf8ToUtf16(old);
  setVariable(narrow.c_str(), value ? std::optional(platform::utf16ToUtf8(*value)) : std::nullopt);
}

ScopedVariable::~ScopedVariable() {
  setVariable(platform::utf16ToUtf8(m_name).c_str(),
              m_old ? std::optional(platform::utf16ToUtf8(*m_old)) : std::nullopt);
}

// The current user's hive file is written anew, in a configuration folder of the key's own, at every value.
struct TestRegistryKey::State {
  TempDir config;
  ScopedVariable variable{u"XDG_CONFIG_HOME", config.wide()};
  std::vector<std::string> lines;

  void add(std::u16string_view name, const char* typePrefix, const std::string& value) {
    std::string line = platform::utf16ToUtf8(name);
    line += " = ";
    line += typePrefix;
    line += value;
    lines.push_back(std::move(line));
  }

  void write(const std::u16string& path) const {
    std::string text = "[";
    text += platform::utf16ToUtf8(path);
    text += "]\n";
    for (const std::string& line : lines) {
      text += line;
      text += '\n';
    }
    config.write("vindral/registry.ini", text);
  }
};

TestRegistryKey::TestRegistryKey()
    : m_path(u"Software\\vindral-tests\\key"), m_state(std::make_unique<State>()) {
  m_state->write(m_path);
}

TestRegistryKey::~TestRegistryKey() = default;

void TestRegistryKey::setString(std::u16string_view name, std::u16string_view text) {
  m_state->add(name, "sz:", platform::utf16ToUtf8(text));
  m_state->write(m_path);
}

void TestRegistryKey::setExpandString(std::u16string_view name, std::u16string_view text) {
  m_state->add(name, "expand_sz:", platform::utf16ToUtf8(text));
  m_state->write(m_path);
}

void TestRegistryKey::setDword(std::u16string_view name, uint32_t number) {
  m_state->add(name, "dword:", std::to_string(number));
  m_state->write(m_path);
}

void TestRegistryKey::setOtherType(std::u16string_view name) {
  m_state->add(name, "", "untyped");
  m_state->write(m_path);
}

// The dynamic loader has no process-wide search directory.
std::optional<std::u16string> processSearchDirectory() {
  return std::nullopt;
}

void setProcessSearchDirectory(const std::optional<std::u16string>&) {}

}  // namespace vindral::test
