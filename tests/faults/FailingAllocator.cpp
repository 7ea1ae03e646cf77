// The program's allocation functions. Each C function passes its request on to the next definition in the
// process (the C library's, or the address sanitiser's where that is loaded), found through the dynamic
// loader; operator new is written over malloc, so that every request is counted once.
#include "FailingAllocator.h"

#include <dlfcn.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

#include <opencv2/core.hpp>

namespace {

struct Counter {
  bool armed;
  bool paused;
  bool failed;
  uint64_t count;
  uint64_t failAt;
};
// Zero-initialised, so that reading it never allocates.
thread_local Counter counter;
thread_local bool exemptRequest = false;

/// Counts one request of this thread; true when it is the one to fail.
bool failsNow() noexcept {
  Counter& c = counter;
  if (!c.armed || c.paused || exemptRequest) return false;
  if (++c.count != c.failAt) return false;
  c.failed = true;
  return true;
}

using MallocFunction = void* (*)(size_t);
using FreeFunction = void (*)(void*);
using CallocFunction = void* (*)(size_t, size_t);
using ReallocFunction = void* (*)(void*, size_t);
using PosixMemalignFunction = int (*)(void**, size_t, size_t);
using AlignedFunction = void* (*)(size_t, size_t);

struct NextFunctions {
  MallocFunction malloc;
  FreeFunction free;
  CallocFunction calloc;
  ReallocFunction realloc;
  PosixMemalignFunction posixMemalign;
  AlignedFunction alignedAlloc;
  AlignedFunction memalign;
};

NextFunctions next;
std::atomic<bool> resolved{false};
std::atomic_flag resolving = ATOMIC_FLAG_INIT;
thread_local bool resolvingHere = false;

// What the loader asks for while the next functions are being looked up is served from here, and never freed.
alignas(std::max_align_t) unsigned char arena[16384];
std::atomic<size_t> arenaUsed{0};

void* fromArena(size_t bytes) noexcept {
  const size_t rounded = (bytes + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);
  const size_t at = arenaUsed.fetch_add(rounded);
  return at + rounded <= sizeof arena ? arena + at : nullptr;
}

bool inArena(const void* block) noexcept {
  const auto* byte = static_cast<const unsigned char*>(block);
  return byte >= arena && byte < arena + sizeof arena;
}

template <class F>
F lookUp(const char* name) noexcept {
  void* symbol = dlsym(RTLD_NEXT, name);
  F function;
  std::memcpy(&function, &symbol, sizeof function);
  return function;
}

/// The next definitions, or null on the thread that is looking them up right now.
const NextFunctions* nextFunctions() noexcept {
  if (resolved.load(std::memory_order_acquire)) return &next;
  if (resolvingHere) return nullptr;
  while (resolving.test_and_set(std::memory_order_acquire)) {
  }
  if (!resolved.load(std::memory_order_relaxed)) {
    resolvingHere = true;
    next.malloc = lookUp<MallocFunction>("malloc");
    next.free = lookUp<FreeFunction>("free");
    next.calloc = lookUp<CallocFunction>("calloc");
    next.realloc = lookUp<ReallocFunction>("realloc");
    next.posixMemalign = lookUp<PosixMemalignFunction>("posix_memalign");
    next.alignedAlloc = lookUp<AlignedFunction>("aligned_alloc");
    next.memalign = lookUp<AlignedFunction>("memalign");
    resolvingHere = false;
    resolved.store(true, std::memory_order_release);
  }
  resolving.clear(std::memory_order_release);
  return &next;
}

/// A C allocation function's answer when it fails.
void* outOfMemory() noexcept {
  errno = ENOMEM;
  return nullptr;
}

/// The one request that is never failed, nor counted. OpenCV's Mat::create allocates the pixels and then,
/// with new, their record (a cv::UMatData); when the record fails, the pixels leak inside OpenCV, where no
/// caller can free them.
bool isOpencvMatRecord(size_t bytes, const void* caller) noexcept {
  if (bytes != sizeof(cv::UMatData)) return false;
  Dl_info core{};
  Dl_info from{};
  void* inCore;
  const auto fastMalloc = &cv::fastMalloc;
  std::memcpy(&inCore, &fastMalloc, sizeof inCore);
  return dladdr(inCore, &core) != 0 && dladdr(caller, &from) != 0 && from.dli_fbase == core.dli_fbase;
}

void* allocateOrThrow(size_t bytes) {
  for (;;) {
    if (void* block = std::malloc(bytes != 0 ? bytes : 1)) return block;
    const std::new_handler handler = std::get_new_handler();
    if (!handler) throw std::bad_alloc();
    handler();
  }
}

void* allocateAlignedOrThrow(size_t bytes, std::align_val_t alignment) {
  const auto align = std::max(static_cast<size_t>(alignment), sizeof(void*));
  for (;;) {
    void* block = nullptr;
    if (posix_memalign(&block, align, bytes != 0 ? bytes : 1) == 0) return block;
    const std::new_handler handler = std::get_new_handler();
    if (!handler) throw std::bad_alloc();
    handler();
  }
}

}  // namespace

namespace vindral::test {

FailNthAllocation::FailNthAllocation(uint64_t n) noexcept {
  counter = Counter{true, false, false, 0, n};
}

FailNthAllocation::~FailNthAllocation() {
  counter = Counter{};
}

void FailNthAllocation::pause() noexcept {
  counter.paused = true;
}

void FailNthAllocation::resume() noexcept {
  counter.paused = false;
}

uint64_t FailNthAllocation::counted() const noexcept {
  return counter.count;
}

bool FailNthAllocation::failed() const noexcept {
  return counter.failed;
}

}  // namespace vindral::test

// Visible to the libraries of the process, which the rest of the program's code is not.
#define VINDRAL_EXPORTED __attribute__((visibility("default")))

extern "C" {

// Parameters are named as the C library's own declarations name them.
VINDRAL_EXPORTED void* malloc(size_t size) noexcept {
  const NextFunctions* functions = nextFunctions();
  if (!functions) return fromArena(size);
  return failsNow() ? outOfMemory() : functions->malloc(size);
}

VINDRAL_EXPORTED void free(void* ptr) noexcept {
  if (!ptr || inArena(ptr)) return;
  if (const NextFunctions* functions = nextFunctions()) functions->free(ptr);
}

VINDRAL_EXPORTED void* calloc(size_t nmemb, size_t size) noexcept {
  const NextFunctions* functions = nextFunctions();
  if (!functions) {
    size_t bytes;
    if (__builtin_mul_overflow(nmemb, size, &bytes)) return nullptr;
    return fromArena(bytes);  // zero already: the arena is never reused
  }
  return failsNow() ? outOfMemory() : functions->calloc(nmemb, size);
}

VINDRAL_EXPORTED void* realloc(void* ptr, size_t size) noexcept {
  const NextFunctions* functions = nextFunctions();
  if (!functions || failsNow()) return outOfMemory();
  if (ptr && inArena(ptr)) {
    void* moved = functions->malloc(size);
    const size_t left = static_cast<size_t>(arena + sizeof arena - static_cast<unsigned char*>(ptr));
    if (moved) std::memcpy(moved, ptr, std::min(size, left));
    return moved;
  }
  return functions->realloc(ptr, size);
}

VINDRAL_EXPORTED int posix_memalign(void** memptr, size_t alignment, size_t size) noexcept {
  const NextFunctions* functions = nextFunctions();
  if (!functions || failsNow()) return ENOMEM;
  return functions->posixMemalign(memptr, alignment, size);
}

VINDRAL_EXPORTED void* aligned_alloc(size_t alignment, size_t size) noexcept {
  const NextFunctions* functions = nextFunctions();
  if (!functions || failsNow()) return outOfMemory();
  return functions->alignedAlloc(alignment, size);
}

VINDRAL_EXPORTED void* memalign(size_t alignment, size_t size) noexcept {
  const NextFunctions* functions = nextFunctions();
  if (!functions || failsNow()) return outOfMemory();
  return functions->memalign(alignment, size);
}

}  // extern "C"

VINDRAL_EXPORTED void* operator new(size_t bytes) {
  if (!isOpencvMatRecord(bytes, __builtin_return_address(0))) return allocateOrThrow(bytes);
  exemptRequest = true;
  void* block = std::malloc(bytes);
  exemptRequest = false;
  if (!block) throw std::bad_alloc();
  return block;
}
VINDRAL_EXPORTED void* operator new[](size_t bytes) {
  return allocateOrThrow(bytes);
}
VINDRAL_EXPORTED void* operator new(size_t bytes, const std::nothrow_t&) noexcept {
  try {
    return allocateOrThrow(bytes);
  } catch (...) {
    return nullptr;
  }
}
VINDRAL_EXPORTED void* operator new[](size_t bytes, const std::nothrow_t&) noexcept {
  try {
    return allocateOrThrow(bytes);
  } catch (...) {
    return nullptr;
  }
}
VINDRAL_EXPORTED void* operator new(size_t bytes, std::align_val_t alignment) {
  return allocateAlignedOrThrow(bytes, alignment);
}
VINDRAL_EXPORTED void* operator new[](size_t bytes, std::align_val_t alignment) {
  return allocateAlignedOrThrow(bytes, alignment);
}
VINDRAL_EXPORTED void* operator new(size_t bytes, std::align_val_t alignment,
                                    const std::nothrow_t&) noexcept {
  try {
    return allocateAlignedOrThrow(bytes, alignment);
  } catch (...) {
    return nullptr;
  }
}
VINDRAL_EXPORTED void* operator new[](size_t bytes, std::align_val_t alignment,
                                      const std::nothrow_t&) noexcept {
  try {
    return allocateAlignedOrThrow(bytes, alignment);
  } catch (...) {
    return nullptr;
  }
}

VINDRAL_EXPORTED void operator delete(void* block) noexcept {
  std::free(block);
}
VINDRAL_EXPORTED void operator delete[](void* block) noexcept {
  std::free(block);
}
VINDRAL_EXPORTED void operator delete(void* block, size_t) noexcept {
  std::free(block);
}
VINDRAL_EXPORTED void operator delete[](void* block, size_t) noexcept {
  std::free(block);
}
VINDRAL_EXPORTED void operator delete(void* block, const std::nothrow_t&) noexcept {
  std::free(block);
}
VINDRAL_EXPORTED void operator delete[](void* block, const std::nothrow_t&) noexcept {
  std::free(block);
}
VINDRAL_EXPORTED void operator delete(void* block, std::align_val_t) noexcept {
  std::free(block);
}
VINDRAL_EXPORTED void operator delete[](void* block, std::align_val_t) noexcept {
  std::free(block);
}
VINDRAL_EXPORTED void operator delete(void* block, size_t, std::align_val_t) noexcept {
  std::free(block);
}
VINDRAL_EXPORTED void operator delete[](void* block, size_t, std::align_val_t) noexcept {
  std::free(block);
}
VINDRAL_EXPORTED void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept {
  std::free(block);
}
VINDRAL_EXPORTED void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept {
  std::free(block);
}
