// base64 (RFC 4648, standard alphabet, '=' padding) with a lenient decoder. Stateless and thread-safe.
#pragma once

#include <cstddef>

namespace vindral {

/// (n + 2) / 3 * 4: the number of characters base64Encode writes for n bytes.
size_t base64EncodedSize(size_t bytes);

/// Encodes `length` bytes into base64EncodedSize(length) characters (no terminating zero); their number.
size_t base64Encode(const unsigned char* bytes, size_t length, char* characters);

/// Decodes `count` characters into at most `count` bytes; the number written. Trailing '=' are dropped and
/// every other character outside the alphabet reads as 63; a final group of 1, 2 or 3 characters gives 1,
/// 1 or 2 bytes. Malformed text is never refused. 0 for null buffers or an empty text.
size_t base64Decode(const char* text, size_t count, unsigned char* bytes);

}  // namespace vindral
