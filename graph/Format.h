// printf-style formatting of report texts. Never allocates, never throws.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <type_traits>

namespace vindral {

namespace format_detail {

int formatArgs(char* buffer, size_t capacity, const char* format, ...) noexcept;

/// What a report argument travels as: strings by their text, numbers and pointers as they are.
template <class T>
auto printfArg(const T& value) {
  if constexpr (std::is_same_v<T, std::string>) {
    return value.c_str();
  } else {
    static_assert(std::is_arithmetic_v<T> || std::is_pointer_v<T> || std::is_enum_v<T>,
                  "report arguments are numbers, pointers or std::string");
    if constexpr (std::is_same_v<T, float>)
      return static_cast<double>(value);
    else
      return value;
  }
}

}  // namespace format_detail

/// Formats `format` with `args` into `buffer` (always terminated when capacity > 0); with no arguments the
/// format is copied verbatim, so a lone '%' stays as it is. Returns the length the whole text needs, which
/// may exceed capacity - 1, or -1 on a formatting error. Text from outside (a file name, a runtime's message)
/// is an argument, never the format.
template <class... Args>
int formatMessage(char* buffer, size_t capacity, const char* format, const Args&... args) noexcept {
  if constexpr (sizeof...(Args) == 0) {
    const size_t length = std::strlen(format);
    if (capacity > 0) {
      const size_t copied = length < capacity ? length : capacity - 1;
      std::memcpy(buffer, format, copied);
      buffer[copied] = '\0';
    }
    return static_cast<int>(length);
  } else {
    return format_detail::formatArgs(buffer, capacity, format, format_detail::printfArg(args)...);
  }
}

}  // namespace vindral
