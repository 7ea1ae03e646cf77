#include "platform/module.h"

#include "platform/path.h"
#include "platform/win32/names.h"
#include "platform/win32/windows.h"

namespace vindral::platform {

namespace {

HMODULE moduleHandle(void* handle) {
  return static_cast<HMODULE>(handle);
}

}  // namespace

// GetModuleHandleExW takes a reference, which the destructor gives back: a bare look-up would let that
// FreeLibrary drop a reference that the host holds.
Module Module::findLoaded(std::u16string_view fileName) {
  const auto name = win32::systemPath(fileName);
  HMODULE handle = nullptr;
  if (!name || !::GetModuleHandleExW(0, name->c_str(), &handle)) return {};
  return Module(handle);
}

// A module given by its full path finds its dependencies in its own folder first, then in the application's
// folder and the system folder, without the process-wide search directory, which the host's other threads
// share. Systems without those search flags refuse them as an invalid parameter; there the altered search
// path gives the same first folder (and the rest of the classic order after it).
Module Module::load(std::u16string_view path) {
  auto name = win32::systemPath(path);
  if (!name) return {};
  // A relative path names the file below the current folder, never one that the loader's search finds.
  if (isRelativePath(path)) {
    name = win32::fullPath(*name);
    if (!name) return {};
  }
  // A file the loader cannot take fails the call without a message box in the host; for this thread only.
  DWORD errorMode = 0;
  const bool quiet =
      ::SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &errorMode) != FALSE;
  HMODULE handle = ::LoadLibraryExW(name->c_str(), nullptr,
                                    LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
  if (!handle && ::GetLastError() == ERROR_INVALID_PARAMETER)
    handle = ::LoadLibraryExW(name->c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (quiet) ::SetThreadErrorMode(errorMode, nullptr);
  return Module(handle);
}

Module& Module::operator=(Module&& other) noexcept {
  if (this != &other) {
    if (m_handle) ::FreeLibrary(moduleHandle(m_handle));
    m_handle = other.m_handle;
    other.m_handle = nullptr;
  }
  return *this;
}

Module::~Module() {
  if (m_handle) ::FreeLibrary(moduleHandle(m_handle));
}

void* Module::symbol(const char* name) const {
  if (!m_handle) return nullptr;
  return reinterpret_cast<void*>(::GetProcAddress(moduleHandle(m_handle), name));
}

std::u16string moduleFileName(std::u16string_view name) {
  std::u16string file(name);
  file += u".dll";
  return file;
}

namespace {

const int anchor = 0;

// The module that holds `anchor`, without taking a reference.
HMODULE ownModule() {
  HMODULE handle = nullptr;
  if (!::GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          reinterpret_cast<LPCWSTR>(&anchor), &handle))
    return nullptr;
  return handle;
}

}  // namespace

std::u16string ownModulePath() {
  const HMODULE module = ownModule();
  return module ? win32::modulePath(module) : std::u16string();
}

bool pinOwnModule() {
  // Once per process: a pinned module stays until the process ends, and pinning again would change nothing.
  static const bool pinned = [] {
    HMODULE handle = nullptr;
    return ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                                reinterpret_cast<LPCWSTR>(&anchor), &handle) != FALSE;
  }();
  return pinned;
}

}  // namespace vindral::platform
