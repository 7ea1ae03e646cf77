// How the POSIX implementation hands a path to the system.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vindral::platform::posix {

/// `path` as the system takes it: UTF-8, backslashes turned into slashes. Nothing for text that has no UTF-8
/// form or holds a zero unit.
std::optional<std::string> systemPath(std::u16string_view path);

/// The value of the environment variable `name` when it is an absolute path; empty otherwise.
std::u16string absoluteEnvironmentPath(const char* name);

/// The user's home folder: $HOME when absolute, else the user database's; empty when neither is known.
std::u16string homeFolder();

}  // namespace vindral::platform::posix
