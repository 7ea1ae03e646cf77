#include "platform/registry.h"

#include "platform/win32/windows.h"

namespace vindral::platform {

// The root of a hive. The system's predefined roots are never closed; a root opened here is closed with the
// last copy of its hive.
struct RegistryHiveState {
  HKEY root = nullptr;
  bool owned = false;

  RegistryHiveState(HKEY openedRoot, bool ownsRoot) : root(openedRoot), owned(ownsRoot) {}
  ~RegistryHiveState() {
    if (owned && root) ::RegCloseKey(root);
  }
  RegistryHiveState(const RegistryHiveState&) = delete;
  RegistryHiveState& operator=(const RegistryHiveState&) = delete;
};

struct RegistryKeyState {
  HKEY key = nullptr;

  explicit RegistryKeyState(HKEY openedKey) : key(openedKey) {}
  ~RegistryKeyState() {
    if (key) ::RegCloseKey(key);
  }
  RegistryKeyState(const RegistryKeyState&) = delete;
  RegistryKeyState& operator=(const RegistryKeyState&) = delete;
};

namespace {

// How often a value that grows between asking its size and reading it is asked again.
constexpr int kReadTries = 4;

// The system's calls stop at a zero unit: a name holding one could only reach another name.
std::optional<std::wstring> systemName(std::u16string_view name) {
  if (name.find(u'\0') != std::u16string_view::npos) return std::nullopt;
  return win32::wide(name);
}

RegistryValueType valueType(DWORD type) {
  switch (type) {
    case REG_SZ:
      return RegistryValueType::String;
    case REG_EXPAND_SZ:
      return RegistryValueType::ExpandString;
    case REG_DWORD:
      return RegistryValueType::Dword;
    default:
      return RegistryValueType::Other;
  }
}

REGSAM viewFlag(RegistryView view) {
  switch (view) {
    case RegistryView::Default:
      return 0;
    case RegistryView::Bits64:
      return KEY_WOW64_64KEY;
    case RegistryView::Bits32:
      return KEY_WOW64_32KEY;
  }
  return 0;
}

}  // namespace

RegistryKey::RegistryKey() = default;
RegistryKey::RegistryKey(std::unique_ptr<RegistryKeyState> state) : m_state(std::move(state)) {}
RegistryKey::RegistryKey(RegistryKey&&) noexcept = default;
RegistryKey& RegistryKey::operator=(RegistryKey&&) noexcept = default;
RegistryKey::~RegistryKey() = default;

// Read as stored: an expandable string keeps its references (RegGetValueW would expand them).
std::optional<RegistryValue> RegistryKey::query(std::u16string_view name) const {
  if (!m_state) return std::nullopt;
  const auto valueName = systemName(name);
  if (!valueName) return std::nullopt;
  DWORD type = REG_NONE;
  DWORD size = 0;
  if (::RegQueryValueExW(m_state->key, valueName->c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
    return std::nullopt;
  RegistryValue value;
  for (int attempt = 0; attempt < kReadTries; ++attempt) {
    value.data.resize(size);
    const LSTATUS status =
        ::RegQueryValueExW(m_state->key, valueName->c_str(), nullptr, &type, value.data.data(), &size);
    if (status == ERROR_MORE_DATA) continue;  // it grew meanwhile; `size` is its new size
    if (status != ERROR_SUCCESS) return std::nullopt;
    value.data.resize(size);
    value.type = valueType(type);
    return value;
  }
  return std::nullopt;
}

RegistryHive::RegistryHive() = default;
RegistryHive::RegistryHive(std::shared_ptr<const RegistryHiveState> state) : m_state(std::move(state)) {}

// The process's own view of the current user, which the system opens once per process and which does not
// follow a thread's impersonation: see openThreadUser.
RegistryHive RegistryHive::currentUser() {
  return RegistryHive(std::make_shared<const RegistryHiveState>(HKEY_CURRENT_USER, false));
}

RegistryHive RegistryHive::localMachine() {
  return RegistryHive(std::make_shared<const RegistryHiveState>(HKEY_LOCAL_MACHINE, false));
}

// Each opened key has its owner before it is opened, so that running out of memory cannot leave it open.
RegistryHive RegistryHive::openThreadUser() {
  auto state = std::make_shared<RegistryHiveState>(nullptr, true);
  if (::RegOpenCurrentUser(KEY_READ, &state->root) != ERROR_SUCCESS) {
    state->root = nullptr;  // whatever a failed call left there is no key
    return {};
  }
  return RegistryHive(std::move(state));
}

// The file must exist and the key that the system answers must be usable: some implementations answer
// success with an unusable key for any file.
RegistryHive RegistryHive::loadFile(std::u16string_view path) {
  const auto file = win32::systemPath(path);
  if (!file || file->empty()) return {};
  const DWORD attributes = ::GetFileAttributesW(file->c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return {};
  auto state = std::make_shared<RegistryHiveState>(nullptr, true);
  if (::RegLoadAppKeyW(file->c_str(), &state->root, KEY_READ, 0, 0) != ERROR_SUCCESS) {
    state->root = nullptr;
    return {};
  }
  if (::RegQueryInfoKeyW(state->root, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr, nullptr) != ERROR_SUCCESS)
    return {};
  return RegistryHive(std::move(state));
}

std::optional<RegistryKey> RegistryHive::openKey(std::u16string_view subkey, RegistryView view) const {
  if (!m_state) return std::nullopt;
  const auto name = systemName(subkey);
  if (!name) return std::nullopt;
  auto state = std::make_unique<RegistryKeyState>(nullptr);
  if (::RegOpenKeyExW(m_state->root, name->c_str(), 0, KEY_READ | viewFlag(view), &state->key) !=
      ERROR_SUCCESS) {
    state->key = nullptr;
    return std::nullopt;
  }
  return RegistryKey(std::move(state));
}

}  // namespace vindral::platform
