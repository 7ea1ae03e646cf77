#include "support/TestSystem.h"

#include <cstdlib>

#include "platform/win32/windows.h"
#include "support/TestSupport.h"

namespace vindral::test {

GuardedBytes::GuardedBytes(size_t bytes) {
  SYSTEM_INFO system;
  ::GetSystemInfo(&system);
  const size_t page = system.dwPageSize;
  const size_t pages = (bytes + page - 1) / page;
  m_mappingSize = (pages + 1) * page;
  void* mapping = ::VirtualAlloc(nullptr, m_mappingSize, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  if (!mapping) return;
  m_mapping = mapping;
  auto* guard = static_cast<unsigned char*>(mapping) + pages * page;
  DWORD previous = 0;
  if (!::VirtualProtect(guard, page, PAGE_NOACCESS, &previous)) return;
  m_data = guard - bytes;
  m_size = bytes;
}

GuardedBytes::~GuardedBytes() {
  if (m_mapping) ::VirtualFree(m_mapping, 0, MEM_RELEASE);
}

void setVariable(const char* name, const std::optional<std::string>& value) {
  // An empty value removes the variable from both copies.
  ::_putenv_s(name, value ? value->c_str() : "");
}

std::string moduleFile(const std::string& name) {
  return name + ".dll";
}

std::string executableFile(const std::string& name) {
  return name + ".exe";
}

uint64_t systemThreadId() {
  return ::GetCurrentThreadId();
}

std::tm localTimeOf(std::time_t at) {
  std::tm parts{};
  ::localtime_s(&parts, &at);
  return parts;
}

std::optional<std::string> readNamedMemory(const std::string& name, size_t bytes) {
  const std::wstring systemName = L"Local\\" + std::wstring(name.begin(), name.end());
  const HANDLE mapping = ::OpenFileMappingW(FILE_MAP_READ, FALSE, systemName.c_str());
  if (!mapping) return std::nullopt;
  const void* view = ::MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, bytes);
  ::CloseHandle(mapping);
  if (!view) return std::nullopt;
  std::string content(static_cast<const char*>(view), bytes);
  ::UnmapViewOfFile(view);
  return content;
}

}  // namespace vindral::test
