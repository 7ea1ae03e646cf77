// Suspending the process's new-handler around calls that must see allocation failures as exceptions.
#pragma once

namespace vindral {

/// While at least one scope is alive in any thread, the C++ runtime that this library allocates with has no
/// new-handler, so a failed allocation throws std::bad_alloc at once instead of running the host's handler.
/// The first scope saves the handler and the last one puts it back. On Linux that runtime is the process's
/// one; the Windows DLL carries a C++ runtime of its own, so there the scope reaches only the library's own
/// allocations, never the host's or the inference runtimes' (which allocate through the UCRT). Thread-safe;
/// scopes nest.
class NoNewHandlerScope {
 public:
  NoNewHandlerScope() noexcept;
  ~NoNewHandlerScope();
  NoNewHandlerScope(const NoNewHandlerScope&) = delete;
  NoNewHandlerScope& operator=(const NoNewHandlerScope&) = delete;
};

}  // namespace vindral
