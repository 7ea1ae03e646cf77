// Dynamic libraries ("modules").
#pragma once

#include <string>
#include <string_view>

namespace vindral::platform {

/// One reference to a loaded module. Released on destruction unless `keep` was called. Movable, not copyable;
/// loading and releasing are thread-safe.
class Module {
 public:
  /// The module of that file name if the process has already loaded it, with a reference of its own (which
  /// the Module gives back, leaving the loader's); an empty Module otherwise. Nothing is loaded.
  static Module findLoaded(std::u16string_view fileName);
  /// Loads the module at `path` (a relative one below the current folder), resolving everything at once;
  /// an empty Module on failure. On Windows its dependencies are looked for in its own folder first, then in
  /// the application's folder and the system folder; elsewhere the loader's usual search applies (the
  /// module's own run path first). Nothing process-wide, such as a search directory, is changed.
  static Module load(std::u16string_view path);

  Module() = default;
  Module(Module&& other) noexcept : m_handle(other.m_handle) { other.m_handle = nullptr; }
  Module& operator=(Module&& other) noexcept;
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;
  ~Module();

  explicit operator bool() const { return m_handle != nullptr; }
  /// The address of an exported symbol, or null.
  void* symbol(const char* name) const;
  /// Leaves the module loaded for the life of the process.
  void keep() { m_handle = nullptr; }

 private:
  explicit Module(void* handle) : m_handle(handle) {}
  void* m_handle = nullptr;
};

/// The file name of the module called `name` on this platform ("NAME.dll", "libNAME.so").
std::u16string moduleFileName(std::u16string_view name);

/// The full path of the module that contains this code; empty when it cannot be had whole.
std::u16string ownModulePath();

/// Keeps the module that contains this code loaded until the process ends, even when its loader releases it,
/// so that threads it started can go on running its code. Thread-safe; false when the system refuses.
bool pinOwnModule();

}  // namespace vindral::platform
