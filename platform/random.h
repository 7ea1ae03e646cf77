// The operating system's cryptographic random generator.
#pragma once

#include <cstddef>

namespace vindral::platform {

/// Fills `bytes` bytes at `buffer` from the system's generator, waiting for it to be seeded. False when the
/// generator fails; the buffer's content is then unspecified and must not be used. Thread-safe; leaves the
/// C library's `rand` state alone.
bool systemRandomBytes(void* buffer, size_t bytes);

}  // namespace vindral::platform
