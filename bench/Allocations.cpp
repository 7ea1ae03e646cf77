#include "Allocations.h"

#include <cstdlib>
#include <new>

std::atomic<size_t> g_allocations{0};

namespace {
thread_local size_t t_allocations = 0;
}

size_t threadAllocations() {
  return t_allocations;
}

// The replacements pair malloc with free, which the compiler cannot see through the inlined callers.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t bytes) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  ++t_allocations;
  if (void* memory = std::malloc(bytes == 0 ? 1 : bytes)) return memory;
  throw std::bad_alloc();
}
void operator delete(void* memory) noexcept {
  std::free(memory);
}
void operator delete(void* memory, size_t) noexcept {
  std::free(memory);
}
