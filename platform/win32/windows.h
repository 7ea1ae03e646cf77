// What every Windows unit of the platform layer shares: the system headers, included one way, and the
// conversions between the neutral headers' types and the system's.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vindral::platform::win32 {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "wide text is UTF-16 on Windows");

/// `text` as the system's wide text. The units are the same; only the type differs.
inline std::wstring wide(std::u16string_view text) {
  return std::wstring(reinterpret_cast<const wchar_t*>(text.data()), text.size());
}
inline std::u16string fromWide(std::wstring_view text) {
  return std::u16string(reinterpret_cast<const char16_t*>(text.data()), text.size());
}

/// `path` as the system's file calls take it: wide, with forward slashes turned into backslashes. Nothing for
/// a path that holds a zero unit (the system would read a shorter one).
inline std::optional<std::wstring> systemPath(std::u16string_view path) {
  if (path.find(u'\0') != std::u16string_view::npos) return std::nullopt;
  std::wstring converted = wide(path);
  for (wchar_t& c : converted)
    if (c == L'/') c = L'\\';
  return converted;
}

/// The neutral headers keep a handle as an integer, -1 for none. Every system call's failure value (NULL for
/// some, INVALID_HANDLE_VALUE for others) becomes -1, so that a `handle >= 0` test holds for either.
inline intptr_t storedHandle(HANDLE handle) {
  return handle == nullptr || handle == INVALID_HANDLE_VALUE ? -1 : reinterpret_cast<intptr_t>(handle);
}
inline HANDLE systemHandle(intptr_t handle) {
  return reinterpret_cast<HANDLE>(handle);
}

/// A kernel handle with its owner: closed on destruction. Movable, not copyable.
class OwnedHandle {
 public:
  OwnedHandle() = default;
  explicit OwnedHandle(HANDLE handle) : m_handle(storedHandle(handle)) {}
  OwnedHandle(OwnedHandle&& other) noexcept : m_handle(other.m_handle) { other.m_handle = -1; }
  OwnedHandle& operator=(OwnedHandle&& other) noexcept {
    if (this != &other) {
      reset();
      m_handle = other.m_handle;
      other.m_handle = -1;
    }
    return *this;
  }
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;
  ~OwnedHandle() { reset(); }

  explicit operator bool() const { return m_handle >= 0; }
  HANDLE get() const { return m_handle >= 0 ? systemHandle(m_handle) : nullptr; }
  /// Gives the handle up without closing it.
  HANDLE release() {
    const HANDLE handle = get();
    m_handle = -1;
    return handle;
  }
  void reset() {
    if (m_handle >= 0) ::CloseHandle(systemHandle(m_handle));
    m_handle = -1;
  }

 private:
  intptr_t m_handle = -1;
};

}  // namespace vindral::platform::win32
