#include "graph/Format.h"

#include <cstdarg>
#include <cstdio>

namespace vindral::format_detail {

int formatArgs(char* buffer, size_t capacity, const char* format, ...) noexcept {
  va_list args;
  va_start(args, format);
  const int length = std::vsnprintf(buffer, capacity, format, args);
  va_end(args);
  return length;
}

}  // namespace vindral::format_detail
