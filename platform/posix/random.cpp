#include "platform/random.h"

#include <sys/random.h>

#include <cerrno>

namespace vindral::platform {

bool systemRandomBytes(void* buffer, size_t bytes) {
  auto* at = static_cast<unsigned char*>(buffer);
  while (bytes > 0) {
    const ssize_t got = ::getrandom(at, bytes, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    at += got;
    bytes -= static_cast<size_t>(got);
  }
  return true;
}

}  // namespace vindral::platform
