// The system's part on Windows: child processes are this program again, through CreateProcessW.
#include "../ChildProcess.h"

#include "platform/win32/windows.h"

#include <string>

namespace vindral::test {

unsigned ansiCodePage() {
  return ::GetACP();
}

bool onWindows() {
  return true;
}

namespace child {

namespace {

std::wstring widened(const std::string& text) {
  if (text.empty()) return {};
  const int units = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(units), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), units);
  return wide;
}

bool sameName(const std::wstring& variable, const std::wstring& name) {
  return variable.size() > name.size() && variable[name.size()] == L'=' &&
         ::CompareStringOrdinal(variable.data(), static_cast<int>(name.size()), name.data(),
                                static_cast<int>(name.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace

intptr_t startSelf(const std::vector<std::string>& environment) {
  std::vector<std::wstring> variables;
  if (wchar_t* block = ::GetEnvironmentStringsW()) {
    for (const wchar_t* at = block; *at != L'\0'; at += std::wcslen(at) + 1) variables.emplace_back(at);
    ::FreeEnvironmentStringsW(block);
  }
  for (const std::string& change : environment) {
    const std::wstring wide = widened(change);
    const std::wstring name = wide.substr(0, wide.find(L'='));
    std::erase_if(variables, [&name](const std::wstring& v) { return sameName(v, name); });
    if (wide.size() > name.size()) variables.push_back(wide);
  }
  std::wstring block;
  for (const std::wstring& v : variables) block += v + L'\0';
  block += L'\0';

  std::wstring self(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
    if (length == 0) return -1;
    if (length < self.size()) {
      self.resize(length);
      break;
    }
    self.resize(self.size() * 2);
  }
  std::wstring commandLine = L"\"" + self + L"\"";

  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  const HANDLE nothing =
      ::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                    OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nothing;
  startup.hStdOutput = nothing;
  startup.hStdError = nothing;
  PROCESS_INFORMATION started{};
  const BOOL created =
      ::CreateProcessW(self.c_str(), commandLine.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                       block.data(), nullptr, &startup, &started);
  if (nothing != INVALID_HANDLE_VALUE) ::CloseHandle(nothing);
  if (!created) return -1;
  ::CloseHandle(started.hThread);
  return reinterpret_cast<intptr_t>(started.hProcess);
}

namespace {

/// The handle that a child's portable number holds.
HANDLE handleOf(intptr_t process) {
  // NOLINTNEXTLINE(performance-no-int-to-ptr): the portable number of a child is its process handle's value
  return reinterpret_cast<HANDLE>(process);
}

}  // namespace

bool hasEnded(intptr_t process) {
  return ::WaitForSingleObject(handleOf(process), 0) == WAIT_OBJECT_0;
}

void kill(intptr_t process) {
  ::TerminateProcess(handleOf(process), 137);
}

int wait(intptr_t process) {
  const HANDLE handle = handleOf(process);
  DWORD code = 0;
  const bool ended =
      ::WaitForSingleObject(handle, INFINITE) == WAIT_OBJECT_0 && ::GetExitCodeProcess(handle, &code);
  ::CloseHandle(handle);
  return ended ? static_cast<int>(code) : -1;
}

}  // namespace child

}  // namespace vindral::test
