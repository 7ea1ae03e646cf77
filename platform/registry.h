// The system registry: hives, keys and typed values. Only reading is offered.
//
// On systems without a registry each hive is a text file, a section per key and a line per value:
//
//     ; the current user's hive
//     [Software\Example\Common]
//     InstallRoot = sz:/opt/example
//     Folder      = expand_sz:%HOME%/example
//     Count       = dword:17
//
// Section and value names are compared without regard to letter case; the first of two equal names wins.
// The type prefix is required ("sz", "expand_sz", "dword"); a value without a known prefix has type Other.
// Text after the prefix is taken to the end of the line, less outer double quotes. The file is UTF-8, with
// or without a byte-order mark.
// The current user's file is $XDG_CONFIG_HOME/vindral/registry.ini (~/.config when that is unset or not
// absolute), the machine's /etc/vindral/registry.ini.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vindral::platform {

enum class RegistryView {
  Default,  ///< the view of the calling process
  Bits64,   ///< the 64-bit view
  Bits32,   ///< the 32-bit view
};

enum class RegistryValueType { String, ExpandString, Dword, Other };

struct RegistryValue {
  RegistryValueType type = RegistryValueType::Other;
  /// The bytes as stored; a string is UTF-16LE, normally with its terminating zero unit.
  std::vector<unsigned char> data;
};

struct RegistryHiveState;
struct RegistryKeyState;

/// An open key. Owns its handle; movable, not copyable; one user at a time.
class RegistryKey {
 public:
  RegistryKey();
  RegistryKey(RegistryKey&&) noexcept;
  RegistryKey& operator=(RegistryKey&&) noexcept;
  ~RegistryKey();

  /// The value called `name`; nothing when it is missing or cannot be read.
  std::optional<RegistryValue> query(std::u16string_view name) const;

 private:
  friend class RegistryHive;
  explicit RegistryKey(std::unique_ptr<RegistryKeyState> state);
  std::unique_ptr<RegistryKeyState> m_state;
};

/// A hive: the root under which keys are opened. Copies share one root, released with the last of them.
/// Opening keys is thread-safe.
class RegistryHive {
 public:
  /// The current user's hive as the process sees it (on Windows HKEY_CURRENT_USER, which the system opens
  /// once per process and which stays the process's user's while a thread impersonates someone).
  static RegistryHive currentUser();
  /// The machine's hive.
  static RegistryHive localMachine();
  /// The hive of the user that the calling thread runs as (which differs from currentUser() while the thread
  /// impersonates someone); an invalid hive when it cannot be opened.
  static RegistryHive openThreadUser();
  /// A hive stored in the file at `path`, for reading; an invalid hive when it cannot be loaded (on Windows
  /// a hive file of the system's own form; Wine loads none).
  static RegistryHive loadFile(std::u16string_view path);

  RegistryHive();
  explicit operator bool() const { return m_state != nullptr; }

  /// The key at `subkey` (backslash-separated) in `view` for reading; nothing when it cannot be opened.
  std::optional<RegistryKey> openKey(std::u16string_view subkey, RegistryView view) const;

 private:
  explicit RegistryHive(std::shared_ptr<const RegistryHiveState> state);
  std::shared_ptr<const RegistryHiveState> m_state;
};

}  // namespace vindral::platform
