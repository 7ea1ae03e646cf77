#include "platform/random.h"

#include "platform/win32/windows.h"

#include <bcrypt.h>

#include <climits>

namespace vindral::platform {

bool systemRandomBytes(void* buffer, size_t bytes) {
  auto* at = static_cast<unsigned char*>(buffer);
  while (bytes > 0) {
    const ULONG chunk = bytes > ULONG_MAX ? ULONG_MAX : static_cast<ULONG>(bytes);
    if (!BCRYPT_SUCCESS(::BCryptGenRandom(nullptr, at, chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG))) return false;
    at += chunk;
    bytes -= chunk;
  }
  return true;
}

}  // namespace vindral::platform
