// Suspending the process's new-handler around calls that must see allocation failures as exceptions.
#pragma once

namespace vindral {

/// While at least one scope is alive in any thread, the process has no new-handler, so a failed allocation
/// throws std::bad_alloc at once instead of running the host's handler. The first scope saves the host's
/// handler and the last one puts it back. Thread-safe; scopes nest.
class NoNewHandlerScope {
 public:
  NoNewHandlerScope() noexcept;
  ~NoNewHandlerScope();
  NoNewHandlerScope(const NoNewHandlerScope&) = delete;
  NoNewHandlerScope& operator=(const NoNewHandlerScope&) = delete;
};

}  // namespace vindral
