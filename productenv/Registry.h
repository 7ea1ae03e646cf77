// Reading the suite's registry values: string values in any view, the interactive user's hive first.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/registry.h"

namespace vindral {

/// The buffer, in UTF-16 units with the terminating zero, that every registry text of the suite is read into.
inline constexpr size_t kRegistryTextCapacity = 260;

/// The product key and the uninstall key of the suite, below a hive's root.
inline constexpr std::u16string_view kProductKey = u"Software\\Brantelo\\Deskra\\6.0\\Common";
inline constexpr std::u16string_view kUninstallKey =
    u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Brantelo Deskra";

/// The string or expandable string `name` of `subkey` in `hive`, taken as stored (references unexpanded),
/// up to its first zero unit. The key is opened in the default view, else the 64-bit one, else the 32-bit
/// one. Nothing when no view opens, the value is missing or of another type, or it does not fit `capacity`
/// units with a terminating zero. Thread-safe.
std::optional<std::u16string> readRegistryString(const platform::RegistryHive& hive,
                                                 std::u16string_view subkey, std::u16string_view name,
                                                 size_t capacity);

/// `name` of `subkey` in `user`, else in `machine` when that fails or is empty; empty when both are.
std::u16string readUserThenMachineValue(const platform::RegistryHive& user,
                                        const platform::RegistryHive& machine, std::u16string_view subkey,
                                        std::u16string_view name);

/// The same in the interactive user's hive and the machine's.
std::u16string readUserThenMachineValue(std::u16string_view subkey, std::u16string_view name);

/// The interactive user's hive, opened as that user at the first call that succeeds and kept for the life
/// of the process; invalid while it cannot be opened (a later call tries again). Thread-safe.
platform::RegistryHive interactiveUserHive();

}  // namespace vindral
