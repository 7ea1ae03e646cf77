// Debugger output as a debugger receives it: the test debugs a program that writes two lines.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/system.h"
#include "platform/win32/windows.h"

namespace vindral {
namespace {

using platform::win32::OwnedHandle;

// The text of one output event, read from the debugged process, with its terminating zero dropped.
std::wstring readOutput(HANDLE process, const OUTPUT_DEBUG_STRING_INFO& info) {
  const size_t unitSize = info.fUnicode ? sizeof(wchar_t) : sizeof(char);
  std::vector<char> bytes(info.nDebugStringLength * unitSize);
  SIZE_T read = 0;
  if (!::ReadProcessMemory(process, info.lpDebugStringData, bytes.data(), bytes.size(), &read)) return L"?";
  bytes.resize(read);
  std::wstring text;
  if (info.fUnicode)
    text.assign(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t));
  else
    for (const char c : bytes) text.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
  if (!text.empty() && text.back() == L'\0') text.pop_back();
  return text;
}

// Runs the child under this thread's debugging and gives the output events' texts in order.
std::vector<std::wstring> debugChild(std::wstring commandLine) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  if (!::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, DEBUG_ONLY_THIS_PROCESS,
                        nullptr, nullptr, &startup, &started)) {
    ADD_FAILURE() << "the child did not start: " << ::GetLastError();
    return {};
  }
  const OwnedHandle process(started.hProcess);
  const OwnedHandle thread(started.hThread);
  std::vector<std::wstring> lines;
  for (;;) {
    DEBUG_EVENT event{};
    if (!::WaitForDebugEvent(&event, 30000)) {
      ADD_FAILURE() << "no debug event within 30 s";
      ::TerminateProcess(process.get(), 1);
      break;
    }
    // The files that the system hands the debugger are its to close.
    if (event.dwDebugEventCode == CREATE_PROCESS_DEBUG_EVENT && event.u.CreateProcessInfo.hFile)
      ::CloseHandle(event.u.CreateProcessInfo.hFile);
    if (event.dwDebugEventCode == LOAD_DLL_DEBUG_EVENT && event.u.LoadDll.hFile)
      ::CloseHandle(event.u.LoadDll.hFile);
    if (event.dwDebugEventCode == OUTPUT_DEBUG_STRING_EVENT)
      lines.push_back(readOutput(process.get(), event.u.DebugString));
    DWORD status = DBG_CONTINUE;
    if (event.dwDebugEventCode == EXCEPTION_DEBUG_EVENT &&
        event.u.Exception.ExceptionRecord.ExceptionCode != EXCEPTION_BREAKPOINT)
      status = DBG_EXCEPTION_NOT_HANDLED;
    ::ContinueDebugEvent(event.dwProcessId, event.dwThreadId, status);
    if (event.dwDebugEventCode == EXIT_PROCESS_DEBUG_EVENT) break;
  }
  return lines;
}

TEST(DebugOutput, EachLineReachesTheDebuggerWholeWithItsLineFeed) {
  const std::filesystem::path child =
      std::filesystem::path(platform::executablePath()).parent_path() / VINDRAL_TEST_CHILD;
  const std::vector<std::wstring> lines = debugChild(L"\"" + child.wstring() + L"\" \"first line\" second");
  EXPECT_EQ(lines, (std::vector<std::wstring>{L"first line\n", L"second\n"}));
}

}  // namespace
}  // namespace vindral
