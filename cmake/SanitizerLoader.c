// Under the address sanitizer, opening a library with RTLD_DEEPBIND aborts the process, and the threading
// library beneath the OpenVINO runtime opens its topology library that way. Sanitizer builds of the programs
// that run models (the tests and the example host) define dlopen in the executable, which the loader finds
// first, and pass every request on without that flag.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <string.h>

typedef void* (*OpenFunction)(const char*, int);

__attribute__((visibility("default"))) void* dlopen(const char* file, int mode) {
  static OpenFunction next;
  if (!next) {
    void* found = dlsym(RTLD_NEXT, "dlopen");
    memcpy(&next, &found, sizeof next);
  }
  return next(file, mode & ~RTLD_DEEPBIND);
}
