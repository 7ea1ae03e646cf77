#include "platform/PlatformTestSupport.h"

#include "platform/win32/windows.h"

#include <string>

namespace vindral::test {

namespace {

std::wstring wide(std::u16string_view text) {
  return std::wstring(reinterpret_cast<const wchar_t*>(text.data()), text.size());
}

std::optional<std::u16string> variable(const std::u16string& name) {
  const DWORD size = ::GetEnvironmentVariableW(wide(name).c_str(), nullptr, 0);
  if (size == 0) return std::nullopt;
  std::wstring value(size, L'\0');
  value.resize(::GetEnvironmentVariableW(wide(name).c_str(), value.data(), size));
  return std::u16string(reinterpret_cast<const char16_t*>(value.data()), value.size());
}

// Both the system's copy, which its expansion reads, and the C runtime's.
void setVariable(const std::u16string& name, const std::optional<std::u16string>& value) {
  ::_wputenv_s(wide(name).c_str(), value ? wide(*value).c_str() : L"");
  ::SetEnvironmentVariableW(wide(name).c_str(), value ? wide(*value).c_str() : nullptr);
}

constexpr wchar_t kTestsKey[] = L"Software\\vindral-tests";

}  // namespace

ScopedVariable::ScopedVariable(std::u16string name, const std::optional<std::u16string>& value)
    : m_name(std::move(name)), m_old(variable(m_name)) {
  setVariable(m_name, value);
}

ScopedVariable::~ScopedVariable() {
  setVariable(m_name, m_old);
}

struct TestRegistryKey::State {
  HKEY key = nullptr;
};

// A key per process and per key made, so that test processes running side by side keep apart.
TestRegistryKey::TestRegistryKey() : m_state(std::make_unique<State>()) {
  static int made = 0;
  const std::wstring path = std::wstring(kTestsKey) + L"\\" + std::to_wstring(::GetCurrentProcessId()) +
                            L"-" + std::to_wstring(++made);
  m_path = std::u16string(reinterpret_cast<const char16_t*>(path.data()), path.size());
  if (::RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS,
                        nullptr, &m_state->key, nullptr) != ERROR_SUCCESS)
    m_state->key = nullptr;
}

TestRegistryKey::~TestRegistryKey() {
  if (!m_state->key) return;
  ::RegCloseKey(m_state->key);
  ::RegDeleteTreeW(HKEY_CURRENT_USER, wide(m_path).c_str());
  ::RegDeleteKeyW(HKEY_CURRENT_USER, kTestsKey);  // only when no other process's key is left in it
}

namespace {

void setValue(HKEY key, std::u16string_view name, DWORD type, const void* data, size_t bytes) {
  ::RegSetValueExW(key, wide(name).c_str(), 0, type, static_cast<const BYTE*>(data),
                   static_cast<DWORD>(bytes));
}

// Stored as the system's own tools store text: with its terminating zero.
void setText(HKEY key, std::u16string_view name, DWORD type, std::u16string_view text) {
  const std::wstring stored = wide(text);
  setValue(key, name, type, stored.c_str(), (stored.size() + 1) * sizeof(wchar_t));
}

}  // namespace

void TestRegistryKey::setString(std::u16string_view name, std::u16string_view text) {
  setText(m_state->key, name, REG_SZ, text);
}

void TestRegistryKey::setExpandString(std::u16string_view name, std::u16string_view text) {
  setText(m_state->key, name, REG_EXPAND_SZ, text);
}

void TestRegistryKey::setDword(std::u16string_view name, uint32_t number) {
  const DWORD value = number;
  setValue(m_state->key, name, REG_DWORD, &value, sizeof value);
}

void TestRegistryKey::setOtherType(std::u16string_view name) {
  const unsigned char bytes[] = {1, 2, 3};
  setValue(m_state->key, name, REG_BINARY, bytes, sizeof bytes);
}

std::optional<std::u16string> processSearchDirectory() {
  const DWORD size = ::GetDllDirectoryW(0, nullptr);
  if (size == 0) return std::nullopt;
  std::wstring directory(size, L'\0');
  directory.resize(::GetDllDirectoryW(size, directory.data()));
  if (directory.empty()) return std::nullopt;
  return std::u16string(reinterpret_cast<const char16_t*>(directory.data()), directory.size());
}

void setProcessSearchDirectory(const std::optional<std::u16string>& directory) {
  ::SetDllDirectoryW(directory ? wide(*directory).c_str() : nullptr);
}

}  // namespace vindral::test
