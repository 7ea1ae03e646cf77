// Queries about the process, its user and the system. Thread-safe unless stated otherwise.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vindral::platform {

/// The full path of the process's executable; empty when it cannot be had whole.
std::u16string executablePath();

/// The file name of the executable called `name` on this platform ("NAME.exe", "NAME").
std::u16string executableFileName(std::u16string_view name);

/// Whether a file or folder exists at `path`.
bool pathExists(std::u16string_view path);

/// The four 16-bit parts of the fixed file version in the version resource of the file at `path`, most
/// significant first; nothing when the file has none (always, where files carry no version resource). The
/// system library that reads version resources is loaded from the system's own folder only, never by a bare
/// name, at the first call, and kept until the process ends.
std::optional<std::array<uint16_t, 4>> fileVersion(std::u16string_view path);

/// `text` with every %NAME% reference to a variable of the process's environment replaced by its value;
/// a reference to an unset variable stays as written. Whether the closing '%' of such a reference may open
/// the next one is the system's rule on Windows (Wine's keeps "%UNSET%A%" whole); elsewhere it may
/// ("%UNSET%A%" with A=x gives "%UNSETx"). Nothing when the expansion fails.
std::optional<std::u16string> expandEnvironment(std::u16string_view text);

/// `text` expanded as expandEnvironment does, in the environment of the user that the calling thread runs
/// as: while the thread impersonates someone, that user's own environment (where %USERPROFILE% is that
/// user's profile; the process's own variables are not in it); otherwise, and where threads always run as
/// the process's user, the process's environment. Nothing when the expansion fails, or when the thread's
/// identity cannot be read.
std::optional<std::u16string> expandEnvironmentForThreadUser(std::u16string_view text);

/// A special folder by its shell number (26 roaming application data, 28 local application data, 40 the
/// user's profile, ...), as the shell gives it for the calling thread's user, without creating it; empty
/// when the shell knows none.
std::u16string shellFolder(int csidl);

/// Whether the process runs from an application package; false where there are no packages.
bool processIsPackaged();

/// Whether the system is older than Windows 6.0; false on every other system.
bool systemOlderThanWindows6();

/// While alive, the calling thread runs as the interactive user (the owner of the desktop shell of the
/// process's session) when the process runs as someone else; the thread's own identity comes back on
/// destruction. Does nothing where processes always run as their own user. Any failure is silent and leaves
/// the thread as it was. Not movable; belongs to the thread that made it.
class InteractiveUserScope {
 public:
  InteractiveUserScope();
  ~InteractiveUserScope();  // NOLINT(performance-trivially-destructible): gives back the identity on Windows
  InteractiveUserScope(const InteractiveUserScope&) = delete;
  InteractiveUserScope& operator=(const InteractiveUserScope&) = delete;
  bool started() const { return m_started; }

 private:
  bool m_started = false;
};

}  // namespace vindral::platform
