#include "platform/registry.h"

#include "platform/posix/ini.h"
#include "platform/posix/system_path.h"
#include "platform/text.h"

namespace vindral::platform {

// A hive is the file that holds it; the current user's is located anew at each open, from the environment.
struct RegistryHiveState {
  enum class Kind { CurrentUser, Machine, File } kind;
  std::u16string file;
};

struct RegistryKeyState {
  std::vector<posix::IniEntry> values;
};

namespace {

constexpr std::u16string_view kMachineFile = u"/etc/vindral/registry.ini";
constexpr std::u16string_view kFileBelowConfig = u"/vindral/registry.ini";
constexpr char16_t kByteOrderMark = 0xFEFF;

struct TypePrefix {
  std::u16string_view prefix;
  RegistryValueType type;
};
constexpr TypePrefix kTypePrefixes[] = {
    {u"sz:", RegistryValueType::String},
    {u"expand_sz:", RegistryValueType::ExpandString},
    {u"dword:", RegistryValueType::Dword},
};

std::u16string currentUserFile() {
  if (const std::u16string config = posix::absoluteEnvironmentPath("XDG_CONFIG_HOME"); !config.empty())
    return config + std::u16string(kFileBelowConfig);
  const std::u16string home = posix::homeFolder();
  if (home.empty()) return {};
  return home + u"/.config" + std::u16string(kFileBelowConfig);
}

std::u16string hiveFile(const RegistryHiveState& state) {
  switch (state.kind) {
    case RegistryHiveState::Kind::CurrentUser:
      return currentUserFile();
    case RegistryHiveState::Kind::Machine:
      return std::u16string(kMachineFile);
    case RegistryHiveState::Kind::File:
      return state.file;
  }
  return {};
}

void appendLittleEndian(std::vector<unsigned char>& data, uint32_t value, size_t bytes) {
  for (size_t i = 0; i < bytes; ++i) data.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

RegistryValue decodeValue(std::u16string_view stored) {
  RegistryValue value;
  for (const TypePrefix& candidate : kTypePrefixes) {
    if (stored.substr(0, candidate.prefix.size()) != candidate.prefix) continue;
    value.type = candidate.type;
    std::u16string_view data = stored.substr(candidate.prefix.size());
    if (data.size() >= 2 && data.front() == u'"' && data.back() == u'"')
      data = data.substr(1, data.size() - 2);
    if (candidate.type == RegistryValueType::Dword) {
      uint32_t number = 0;
      for (const char16_t c : data) {
        if (c < u'0' || c > u'9') return {};
        number = number * 10u + static_cast<uint32_t>(c - u'0');
      }
      appendLittleEndian(value.data, number, sizeof number);
    } else {
      for (const char16_t unit : data) appendLittleEndian(value.data, unit, sizeof unit);
      appendLittleEndian(value.data, 0, sizeof(char16_t));
    }
    return value;
  }
  return value;
}

}  // namespace

RegistryKey::RegistryKey() = default;
RegistryKey::RegistryKey(std::unique_ptr<RegistryKeyState> state) : m_state(std::move(state)) {}
RegistryKey::RegistryKey(RegistryKey&&) noexcept = default;
RegistryKey& RegistryKey::operator=(RegistryKey&&) noexcept = default;
RegistryKey::~RegistryKey() = default;

std::optional<RegistryValue> RegistryKey::query(std::u16string_view name) const {
  if (!m_state) return std::nullopt;
  for (const posix::IniEntry& entry : m_state->values)
    if (posix::equalNoCase(entry.key, name)) return decodeValue(entry.value);
  return std::nullopt;
}

RegistryHive::RegistryHive() = default;
RegistryHive::RegistryHive(std::shared_ptr<const RegistryHiveState> state) : m_state(std::move(state)) {}

RegistryHive RegistryHive::currentUser() {
  return RegistryHive(
      std::make_shared<const RegistryHiveState>(RegistryHiveState{RegistryHiveState::Kind::CurrentUser, {}}));
}

RegistryHive RegistryHive::localMachine() {
  return RegistryHive(
      std::make_shared<const RegistryHiveState>(RegistryHiveState{RegistryHiveState::Kind::Machine, {}}));
}

// A thread always runs as the process's own user here.
RegistryHive RegistryHive::openThreadUser() {
  return currentUser();
}

RegistryHive RegistryHive::loadFile(std::u16string_view path) {
  if (!posix::readFileBytes(path)) return {};
  return RegistryHive(std::make_shared<const RegistryHiveState>(
      RegistryHiveState{RegistryHiveState::Kind::File, std::u16string(path)}));
}

// There is one view of each file.
std::optional<RegistryKey> RegistryHive::openKey(std::u16string_view subkey, RegistryView) const {
  if (!m_state) return std::nullopt;
  const std::u16string file = hiveFile(*m_state);
  if (file.empty()) return std::nullopt;
  const auto bytes = posix::readFileBytes(file);
  if (!bytes) return std::nullopt;
  std::u16string text = utf8ToUtf16(*bytes);
  if (text.empty() != bytes->empty()) return std::nullopt;  // not UTF-8
  if (!text.empty() && text.front() == kByteOrderMark) text.erase(0, 1);
  const std::vector<posix::IniSection> sections = posix::parseIni(text);
  const posix::IniSection* section = posix::findIniSection(sections, subkey);
  if (!section) return std::nullopt;
  return RegistryKey(std::make_unique<RegistryKeyState>(RegistryKeyState{section->entries}));
}

}  // namespace vindral::platform
