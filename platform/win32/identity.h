// The Windows steps behind the system unit's questions about the user, the package and the system's version,
// each over its inputs, so that the paths a test machine never takes (a service impersonating the desktop's
// user, a packaged process, an old system) can be run with inputs of the test's own.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/win32/windows.h"

namespace vindral::platform::win32 {

struct ProcessEntry {
  DWORD id;
  std::wstring executable;  ///< the file name, without folder
};

/// The running processes, in the order the system lists them; empty when they cannot be listed.
std::vector<ProcessEntry> runningProcesses();

/// The session of process `id`, or nothing.
std::optional<DWORD> processSession(DWORD id);

/// The token of the desktop shell's process `id`, for impersonating its user; an empty handle when the
/// process or its token cannot be opened.
OwnedHandle openShellToken(DWORD id);

/// The first token that `openToken` gives for a process named "explorer.exe" (in any letter case) whose
/// session is `session`, trying them in list order; an empty handle when none gives one.
OwnedHandle findShellToken(DWORD session, const std::vector<ProcessEntry>& processes,
                           const std::function<std::optional<DWORD>(DWORD)>& sessionOf,
                           const std::function<OwnedHandle(DWORD)>& openToken);

/// Whether both tokens are of the same user (both users readable, valid and equal).
bool sameUser(HANDLE first, HANDLE second);

/// Makes the calling thread run as `token`'s user. True only when the thread then holds a token of at least
/// impersonation level; otherwise the thread runs as itself again (a caller without the right to
/// impersonate gets an identification token, with which the system refuses the user's files and keys).
bool impersonate(HANDLE token);

/// Ends the calling thread's impersonation: RevertToSelf, else dropping the thread's token.
bool endImpersonation();

/// GetCurrentPackageFamilyName, which older systems and their headers lack, as resolved at run time.
using PackageFamilyNameFunction = LONG(WINAPI*)(UINT32* length, PWSTR name);

/// Whether the process runs from a package: only the answer "insufficient buffer" to a question for the
/// name's length without a buffer says so. False without the function.
bool packagedByFamilyName(PackageFamilyNameFunction familyName);

using VerifyVersionFunction = BOOL(WINAPI*)(OSVERSIONINFOEXW* version, DWORD typeMask, DWORDLONG conditions);

/// Whether `verify` says that the system is older than 6.0 (major version below 6; minor version and service
/// pack at least 0). A check that fails for any other reason counts as a system of 6.0 or later.
bool olderThanWindows6(VerifyVersionFunction verify);

}  // namespace vindral::platform::win32
