// The Windows steps behind the interactive user, the package and the version test, over inputs of the
// test's own: a test machine never runs as a service, from a package or on a system older than 6.0.
#include <gtest/gtest.h>

#include "platform/system.h"
#include "platform/win32/identity.h"

namespace vindral {
namespace {

using platform::win32::OwnedHandle;
using platform::win32::ProcessEntry;

// A token of this process for every id that `opens` lists, recording the ids asked for.
struct Tokens {
  std::vector<DWORD> opens;
  std::vector<DWORD> asked;

  OwnedHandle operator()(DWORD id) {
    asked.push_back(id);
    if (std::find(opens.begin(), opens.end(), id) == opens.end()) return {};
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
    return OwnedHandle(token);
  }
};

TEST(InteractiveUser, IsTheFirstShellOfTheSessionWhoseTokenOpens) {
  const std::vector<ProcessEntry> processes = {
      {10, L"explorer.exe.old"}, {11, L"EXPLORER.EXE"}, {12, L"Explorer.exe"},
      {13, L"explorer.exe"},     {14, L"explorer.exe"}, {15, L"explorer"},
  };
  const auto sessionOf = [](DWORD id) -> std::optional<DWORD> {
    if (id == 12) return 2;             // another session's desktop
    if (id == 11) return std::nullopt;  // gone meanwhile
    return 1;
  };
  Tokens tokens{{12, 14, 13}, {}};
  const OwnedHandle token =
      platform::win32::findShellToken(1, processes, sessionOf, [&tokens](DWORD id) { return tokens(id); });
  EXPECT_TRUE(token);
  EXPECT_EQ(tokens.asked, (std::vector<DWORD>{13})) << "the first one of the session, in list order";

  Tokens none{{}, {}};
  EXPECT_FALSE(
      platform::win32::findShellToken(1, processes, sessionOf, [&none](DWORD id) { return none(id); }));
  EXPECT_EQ(none.asked, (std::vector<DWORD>{13, 14}));
}

TEST(InteractiveUser, ListsThisProcessAmongTheRunningOnes) {
  const std::vector<ProcessEntry> processes = platform::win32::runningProcesses();
  const auto own = std::find_if(processes.begin(), processes.end(), [](const ProcessEntry& entry) {
    return entry.id == ::GetCurrentProcessId();
  });
  ASSERT_NE(own, processes.end());
  EXPECT_EQ(own->executable, L"" VINDRAL_TEST_EXECUTABLE L".exe");
  EXPECT_TRUE(platform::win32::processSession(::GetCurrentProcessId()));
}

OwnedHandle ownToken(DWORD access) {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), access, &token)) return {};
  return OwnedHandle(token);
}

bool threadHasToken() {
  HANDLE token = nullptr;
  if (!::OpenThreadToken(::GetCurrentThread(), TOKEN_QUERY, TRUE, &token)) return false;
  ::CloseHandle(token);
  return true;
}

TEST(Impersonation, IsUsedOnlyAtImpersonationLevelAndEnds) {
  const OwnedHandle own = ownToken(TOKEN_QUERY | TOKEN_DUPLICATE | TOKEN_IMPERSONATE);
  ASSERT_TRUE(own);
  EXPECT_TRUE(platform::win32::sameUser(own.get(), own.get()));

  ASSERT_TRUE(platform::win32::impersonate(own.get()));
  EXPECT_TRUE(threadHasToken());
  // The impersonated user's own environment, through the thread's token.
  const auto profile = platform::expandEnvironmentForThreadUser(u"%USERPROFILE%");
  ASSERT_TRUE(profile);
  EXPECT_FALSE(profile->empty());
  EXPECT_NE(*profile, u"%USERPROFILE%");
  EXPECT_TRUE(platform::win32::endImpersonation());
  EXPECT_FALSE(threadHasToken());

  // A caller without the right to impersonate is given such a token: it must not stay on the thread.
  HANDLE identification = nullptr;
  ASSERT_TRUE(::DuplicateTokenEx(own.get(), TOKEN_QUERY | TOKEN_IMPERSONATE, nullptr, SecurityIdentification,
                                 TokenImpersonation, &identification));
  const OwnedHandle identify(identification);
  EXPECT_FALSE(platform::win32::impersonate(identify.get()));
  EXPECT_FALSE(threadHasToken());
  EXPECT_FALSE(platform::win32::sameUser(own.get(), nullptr));
}

LONG WINAPI packaged(UINT32* length, PWSTR name) {
  return length && *length == 0 && !name ? ERROR_INSUFFICIENT_BUFFER : ERROR_INVALID_PARAMETER;
}
LONG WINAPI notPackaged(UINT32*, PWSTR) {
  return 15700;  // APPMODEL_ERROR_NO_PACKAGE
}

TEST(Package, IsSaidOnlyByTheAnswerForALengthWithoutABuffer) {
  EXPECT_TRUE(platform::win32::packagedByFamilyName(&packaged));
  EXPECT_FALSE(platform::win32::packagedByFamilyName(&notPackaged));
  EXPECT_FALSE(platform::win32::packagedByFamilyName(nullptr)) << "a system without packages";
}

// A system of version `major`.`minor` with service pack `pack`, answering as the system's check does.
template <DWORD major, DWORD minor, WORD pack>
BOOL WINAPI systemOf(OSVERSIONINFOEXW* wanted, DWORD mask, DWORDLONG) {
  if (mask != (VER_MAJORVERSION | VER_MINORVERSION | VER_SERVICEPACKMAJOR)) {
    ::SetLastError(ERROR_BAD_ARGUMENTS);
    return FALSE;
  }
  const bool atLeast = major != wanted->dwMajorVersion   ? major > wanted->dwMajorVersion
                       : minor != wanted->dwMinorVersion ? minor > wanted->dwMinorVersion
                                                         : pack >= wanted->wServicePackMajor;
  ::SetLastError(atLeast ? ERROR_SUCCESS : ERROR_OLD_WIN_VERSION);
  return atLeast;
}

BOOL WINAPI brokenCheck(OSVERSIONINFOEXW*, DWORD, DWORDLONG) {
  ::SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

TEST(SystemVersion, IsOlderThan6OnlyBelowVersion6) {
  EXPECT_TRUE(platform::win32::olderThanWindows6(&systemOf<5, 2, 2>));
  EXPECT_FALSE(platform::win32::olderThanWindows6(&systemOf<6, 0, 0>));
  EXPECT_FALSE(platform::win32::olderThanWindows6(&systemOf<10, 0, 0>));
  EXPECT_FALSE(platform::win32::olderThanWindows6(&brokenCheck)) << "a check that fails for another reason";
}

}  // namespace
}  // namespace vindral
