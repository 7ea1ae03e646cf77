// What the platform layer's tests arrange through the system itself, written once per operating system:
// environment variables, keys of the current user's registry, and the process's module search directory.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vindral::test {

/// Sets (or, with nothing, removes) one variable of the process's environment, where the system's own
/// expansion reads it, and restores it on destruction.
class ScopedVariable {
 public:
  ScopedVariable(std::u16string name, const std::optional<std::u16string>& value);
  ~ScopedVariable();
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  std::u16string m_name;
  std::optional<std::u16string> m_old;
};

/// A key of the test's own in the current user's hive, with the values the test gives it; removed on
/// destruction. Where hives are files, the current user's file is one of the test's own meanwhile.
class TestRegistryKey {
 public:
  TestRegistryKey();
  ~TestRegistryKey();
  TestRegistryKey(const TestRegistryKey&) = delete;
  TestRegistryKey& operator=(const TestRegistryKey&) = delete;

  /// The key, below the root of the current user's hive.
  const std::u16string& path() const { return m_path; }

  void setString(std::u16string_view name, std::u16string_view text);
  void setExpandString(std::u16string_view name, std::u16string_view text);
  void setDword(std::u16string_view name, uint32_t number);
  /// A value of a type that the layer reads as Other.
  void setOtherType(std::u16string_view name);

  struct State;

 private:
  std::u16string m_path;
  std::unique_ptr<State> m_state;
};

/// The process's module search directory (nothing where there is none, or none can be set), and setting it.
std::optional<std::u16string> processSearchDirectory();
void setProcessSearchDirectory(const std::optional<std::u16string>& directory);

}  // namespace vindral::test
