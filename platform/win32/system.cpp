#include "platform/system.h"

#include "platform/win32/identity.h"
#include "platform/win32/names.h"
#include "platform/win32/windows.h"

#include <shlobj.h>
#include <tlhelp32.h>
#include <userenv.h>

#include <new>
#include <vector>

namespace vindral::platform {

namespace {

constexpr DWORD kFixedFileInfoSignature = 0xFEEF04BD;
constexpr DWORD kNoSession = 0xFFFFFFFF;
// The longest text the system's expansion calls produce, in units with the terminating zero.
constexpr DWORD kLongestExpansion = 32768;
constexpr wchar_t kShellExecutable[] = L"explorer.exe";

// An export as the function type it has; the system hands every export out under one generic type.
template <class Function>
Function exported(HMODULE module, const char* name) {
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(::GetProcAddress(module, name)));
}

using FileVersionInfoSizeFunction = DWORD(WINAPI*)(LPCWSTR file, LPDWORD handle);
using FileVersionInfoFunction = BOOL(WINAPI*)(LPCWSTR file, DWORD handle, DWORD size, LPVOID data);
using QueryValueFunction = BOOL(WINAPI*)(LPCVOID block, LPCWSTR name, LPVOID* value, PUINT length);

// The version library's functions, from the system folder's copy (a bare name would let the loader's search
// find another), loaded at the first use and kept for the life of the process.
struct VersionLibrary {
  FileVersionInfoSizeFunction infoSize = nullptr;
  FileVersionInfoFunction info = nullptr;
  QueryValueFunction queryValue = nullptr;

  static const VersionLibrary& get() {
    static const VersionLibrary library = load();
    return library;
  }

 private:
  static VersionLibrary load() {
    VersionLibrary library;
    std::wstring folder(MAX_PATH, L'\0');
    const UINT length = ::GetSystemDirectoryW(folder.data(), static_cast<UINT>(folder.size()));
    if (length == 0 || length >= folder.size()) return library;
    folder.resize(length);
    const HMODULE module = ::LoadLibraryExW((folder + L"\\version.dll").c_str(), nullptr, 0);
    if (!module) return library;
    library.infoSize = exported<FileVersionInfoSizeFunction>(module, "GetFileVersionInfoSizeW");
    library.info = exported<FileVersionInfoFunction>(module, "GetFileVersionInfoW");
    library.queryValue = exported<QueryValueFunction>(module, "VerQueryValueW");
    return library;
  }
};

}  // namespace

std::u16string executablePath() {
  return win32::modulePath(nullptr);
}

std::u16string executableFileName(std::u16string_view name) {
  std::u16string file(name);
  file += u".exe";
  return file;
}

bool pathExists(std::u16string_view path) {
  const auto name = win32::systemPath(path);
  return name && !name->empty() && ::GetFileAttributesW(name->c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::optional<std::array<uint16_t, 4>> fileVersion(std::u16string_view path) {
  const auto file = win32::systemPath(path);
  const VersionLibrary& library = VersionLibrary::get();
  if (!file || !library.infoSize || !library.info || !library.queryValue) return std::nullopt;
  DWORD ignored = 0;
  const DWORD size = library.infoSize(file->c_str(), &ignored);
  if (size == 0) return std::nullopt;
  std::vector<unsigned char> block(size);
  if (!library.info(file->c_str(), 0, size, block.data())) return std::nullopt;
  void* value = nullptr;
  UINT length = 0;
  if (!library.queryValue(block.data(), L"\\", &value, &length) || !value ||
      length < sizeof(VS_FIXEDFILEINFO))
    return std::nullopt;
  const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
  if (fixed->dwSignature != kFixedFileInfoSignature) return std::nullopt;
  return std::array<uint16_t, 4>{HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS),
                                 HIWORD(fixed->dwFileVersionLS), LOWORD(fixed->dwFileVersionLS)};
}

std::optional<std::u16string> expandEnvironment(std::u16string_view text) {
  if (text.find(u'\0') != std::u16string_view::npos) return std::nullopt;
  const std::wstring source = win32::wide(text);
  std::wstring buffer(source.size() + 1, L'\0');
  // The environment may change between two calls: the size is asked again until it fits.
  for (int attempt = 0; attempt < 4; ++attempt) {
    const DWORD needed =
        ::ExpandEnvironmentStringsW(source.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
    if (needed == 0) return std::nullopt;
    if (needed <= buffer.size()) {
      buffer.resize(needed - 1);
      return win32::fromWide(buffer);
    }
    buffer.resize(needed);
  }
  return std::nullopt;
}

// HKEY_CURRENT_USER and the process's environment stay the process's user's while a thread impersonates:
// the impersonated user's variables come from that user's own environment block.
std::optional<std::u16string> expandEnvironmentForThreadUser(std::u16string_view text) {
  HANDLE thread = nullptr;
  if (!::OpenThreadToken(::GetCurrentThread(), TOKEN_QUERY | TOKEN_IMPERSONATE | TOKEN_DUPLICATE, TRUE,
                         &thread)) {
    if (::GetLastError() == ERROR_NO_TOKEN) return expandEnvironment(text);
    return std::nullopt;  // someone else's identity that cannot be read: not the process's variables
  }
  const win32::OwnedHandle token(thread);
  if (text.find(u'\0') != std::u16string_view::npos || text.size() >= kLongestExpansion) return std::nullopt;
  const std::wstring source = win32::wide(text);
  for (DWORD size = static_cast<DWORD>(source.size()) + MAX_PATH; size <= kLongestExpansion; size *= 2) {
    std::wstring buffer(size, L'\0');
    if (::ExpandEnvironmentStringsForUserW(token.get(), source.c_str(), buffer.data(), size)) {
      buffer.resize(buffer.find(L'\0'));
      return win32::fromWide(buffer);
    }
    if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER) return std::nullopt;
  }
  return std::nullopt;
}

std::u16string shellFolder(int csidl) {
  wchar_t folder[MAX_PATH] = {};
  if (!::SHGetSpecialFolderPathW(nullptr, folder, csidl, FALSE)) return {};
  return win32::fromWide(folder);
}

bool processIsPackaged() {
  static const bool packaged = [] {
    const HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
    return win32::packagedByFamilyName(
        kernel ? exported<win32::PackageFamilyNameFunction>(kernel, "GetCurrentPackageFamilyName") : nullptr);
  }();
  return packaged;
}

bool systemOlderThanWindows6() {
  static const bool older = win32::olderThanWindows6(&::VerifyVersionInfoW);
  return older;
}

// Every step that fails leaves the thread as it was; impersonating is the last step.
InteractiveUserScope::InteractiveUserScope() {
  try {
    HANDLE own = nullptr;
    if (::OpenThreadToken(::GetCurrentThread(), TOKEN_QUERY, TRUE, &own)) {
      ::CloseHandle(own);  // the thread runs as someone already: that is whom the caller asks for
      return;
    }
    if (::GetLastError() != ERROR_NO_TOKEN) return;
    const std::optional<DWORD> session = win32::processSession(::GetCurrentProcessId());
    if (!session || *session == kNoSession) return;
    const win32::OwnedHandle user = win32::findShellToken(*session, win32::runningProcesses(),
                                                          win32::processSession, win32::openShellToken);
    if (!user) return;
    HANDLE process = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &process)) return;
    const win32::OwnedHandle processToken(process);
    if (win32::sameUser(user.get(), processToken.get())) return;
    m_started = win32::impersonate(user.get());
  } catch (const std::bad_alloc&) {
    // silent: the thread stays as it was
  }
}

InteractiveUserScope::~InteractiveUserScope() {
  if (m_started) win32::endImpersonation();
}

namespace win32 {

std::vector<ProcessEntry> runningProcesses() {
  std::vector<ProcessEntry> processes;
  const OwnedHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return processes;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = ::Process32FirstW(snapshot.get(), &entry); more;
       more = ::Process32NextW(snapshot.get(), &entry))
    processes.push_back({entry.th32ProcessID, entry.szExeFile});
  return processes;
}

std::optional<DWORD> processSession(DWORD id) {
  DWORD session = 0;
  if (!::ProcessIdToSessionId(id, &session)) return std::nullopt;
  return session;
}

OwnedHandle openShellToken(DWORD id) {
  const OwnedHandle process(::OpenProcess(PROCESS_QUERY_INFORMATION | SYNCHRONIZE, FALSE, id));
  if (!process) return {};
  HANDLE token = nullptr;
  if (!::OpenProcessToken(process.get(),
                          TOKEN_ASSIGN_PRIMARY | TOKEN_DUPLICATE | TOKEN_IMPERSONATE | TOKEN_QUERY, &token))
    return {};
  return OwnedHandle(token);
}

namespace {

// The executable's name compared without regard to the letter case of its Basic Latin letters, which are all
// the shell's name has.
bool isShell(const std::wstring& executable) {
  const std::wstring_view shell = kShellExecutable;
  if (executable.size() != shell.size()) return false;
  for (size_t i = 0; i < shell.size(); ++i) {
    wchar_t c = executable[i];
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    if (c != shell[i]) return false;
  }
  return true;
}

// The user of `token`, as the bytes of its TOKEN_USER; empty when it cannot be read.
std::vector<unsigned char> tokenUser(HANDLE token) {
  DWORD size = 0;
  // silent: a probe for the size, which fails by design; the size answers
  static_cast<void>(::GetTokenInformation(token, TokenUser, nullptr, 0, &size));
  if (size < sizeof(TOKEN_USER)) return {};
  std::vector<unsigned char> user(size);
  if (!::GetTokenInformation(token, TokenUser, user.data(), size, &size)) return {};
  return user;
}

}  // namespace

OwnedHandle findShellToken(DWORD session, const std::vector<ProcessEntry>& processes,
                           const std::function<std::optional<DWORD>(DWORD)>& sessionOf,
                           const std::function<OwnedHandle(DWORD)>& openToken) {
  for (const ProcessEntry& process : processes) {
    if (!isShell(process.executable) || sessionOf(process.id) != session) continue;
    if (OwnedHandle token = openToken(process.id)) return token;
  }
  return {};
}

bool sameUser(HANDLE first, HANDLE second) {
  const std::vector<unsigned char> a = tokenUser(first);
  const std::vector<unsigned char> b = tokenUser(second);
  if (a.empty() || b.empty()) return false;
  const PSID sidA = reinterpret_cast<const TOKEN_USER*>(a.data())->User.Sid;
  const PSID sidB = reinterpret_cast<const TOKEN_USER*>(b.data())->User.Sid;
  return ::IsValidSid(sidA) && ::IsValidSid(sidB) && ::EqualSid(sidA, sidB);
}

bool impersonate(HANDLE token) {
  if (!::ImpersonateLoggedOnUser(token)) return false;
  HANDLE thread = nullptr;
  SECURITY_IMPERSONATION_LEVEL level = SecurityAnonymous;
  DWORD size = 0;
  bool usable = false;
  if (::OpenThreadToken(::GetCurrentThread(), TOKEN_QUERY, TRUE, &thread)) {
    const OwnedHandle threadToken(thread);
    usable = ::GetTokenInformation(threadToken.get(), TokenImpersonationLevel, &level, sizeof level, &size) &&
             level >= SecurityImpersonation;
  }
  if (!usable) endImpersonation();
  return usable;
}

bool endImpersonation() {
  return ::RevertToSelf() || ::SetThreadToken(nullptr, nullptr);
}

bool packagedByFamilyName(PackageFamilyNameFunction familyName) {
  if (!familyName) return false;
  UINT32 length = 0;
  return familyName(&length, nullptr) == ERROR_INSUFFICIENT_BUFFER;
}

bool olderThanWindows6(VerifyVersionFunction verify) {
  OSVERSIONINFOEXW version{};
  version.dwOSVersionInfoSize = sizeof version;
  version.dwMajorVersion = 6;
  version.dwMinorVersion = 0;
  version.wServicePackMajor = 0;
  DWORDLONG conditions = 0;
  conditions = ::VerSetConditionMask(conditions, VER_MAJORVERSION, VER_GREATER_EQUAL);
  conditions = ::VerSetConditionMask(conditions, VER_MINORVERSION, VER_GREATER_EQUAL);
  conditions = ::VerSetConditionMask(conditions, VER_SERVICEPACKMAJOR, VER_GREATER_EQUAL);
  if (verify(&version, VER_MAJORVERSION | VER_MINORVERSION | VER_SERVICEPACKMAJOR, conditions)) return false;
  return ::GetLastError() == ERROR_OLD_WIN_VERSION;
}

}  // namespace win32

}  // namespace vindral::platform
