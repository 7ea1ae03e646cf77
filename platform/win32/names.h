// Full paths that several units ask the system for: a loaded module's, and a relative path's.
#pragma once

#include <optional>
#include <string>

#include "platform/win32/windows.h"

namespace vindral::platform::win32 {

/// The full path of `module` (null: the process's executable), asked again in a larger buffer for as long
/// as the system cuts it; empty when it cannot be had whole.
inline std::u16string modulePath(HMODULE module) {
  constexpr size_t kLongestPath = 32768;  // the longest path the system's wide calls take
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetModuleFileNameW(module, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return {};
    if (length < buffer.size()) return fromWide(std::wstring_view(buffer.data(), length));
    if (buffer.size() >= kLongestPath) return {};
    buffer.resize(buffer.size() * 2);
  }
}

/// `path` completed against the current folder (as the system's file calls read it); nothing when the
/// system cannot.
inline std::optional<std::wstring> fullPath(const std::wstring& path) {
  std::wstring full(MAX_PATH, L'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    const DWORD length =
        ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0) return std::nullopt;
    if (length < full.size()) {
      full.resize(length);
      return full;
    }
    full.resize(length);  // the size needed, with the terminating zero
  }
  return std::nullopt;
}

}  // namespace vindral::platform::win32
