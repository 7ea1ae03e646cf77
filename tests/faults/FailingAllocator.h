// A counting allocator for the whole test program: operator new in all its forms and the C allocation
// functions (malloc, calloc, realloc and the aligned ones) count each request of the calling thread and can
// make one of them fail, as a system out of memory would. Only this program carries it; the library has no
// switch of its own.
#pragma once

#include <cstdint>

namespace vindral::test {

/// While alive, counts the allocations that the constructing thread requests and makes the n-th of them fail
/// (operator new throws or calls the new-handler, the C functions return null). Other threads allocate as
/// usual. Scopes do not nest.
class FailNthAllocation {
 public:
  explicit FailNthAllocation(uint64_t n) noexcept;
  ~FailNthAllocation();
  FailNthAllocation(const FailNthAllocation&) = delete;
  FailNthAllocation& operator=(const FailNthAllocation&) = delete;

  /// Stops counting (and failing) on the calling thread until resume(), as for a check that needs memory.
  static void pause() noexcept;
  static void resume() noexcept;
  /// The requests counted so far.
  uint64_t counted() const noexcept;
  /// Whether the n-th request has come and failed.
  bool failed() const noexcept;
};

}  // namespace vindral::test
