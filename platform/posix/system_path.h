// How the POSIX implementation hands a path to the system.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vindral::platform::posix {

/// `path` as the system takes it: UTF-8, backslashes turned into slashes. Nothing for text that has no UTF-8
/// form or holds a zero unit.
std::optional<std::string> systemPath(std::u16string_view path);

}  // namespace vindral::platform::posix
