#include "graph/Format.h"

#include <cstdarg>
#include <cstdio>

namespace vindral::format_detail {

// The formats are the literals written at the report sites; the variadic template between them and this
// function cannot carry the compiler's format attribute, so the check is off for this one call.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
int formatArgs(char* buffer, size_t capacity, const char* format, ...) noexcept {
  va_list args;
  va_start(args, format);
  const int length = std::vsnprintf(buffer, capacity, format, args);
  va_end(args);
  return length;
}
#pragma GCC diagnostic pop

}  // namespace vindral::format_detail
