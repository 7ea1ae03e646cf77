#include "graph/NewHandler.h"

#include <mutex>
#include <new>

namespace vindral {

namespace {

struct SuspendedHandler {
  std::mutex mutex;
  int scopes = 0;
  std::new_handler saved = nullptr;
};

SuspendedHandler& suspended() {
  static SuspendedHandler state;
  return state;
}

}  // namespace

NoNewHandlerScope::NoNewHandlerScope() noexcept {
  SuspendedHandler& state = suspended();
  const std::lock_guard lock(state.mutex);
  if (state.scopes++ == 0) state.saved = std::set_new_handler(nullptr);
}

NoNewHandlerScope::~NoNewHandlerScope() {
  SuspendedHandler& state = suspended();
  const std::lock_guard lock(state.mutex);
  if (--state.scopes == 0) std::set_new_handler(state.saved);
}

}  // namespace vindral
