#include "graph/Report.h"

#include <cstdio>

namespace vindral {

void qualifiedFunctionName(char* buffer, size_t capacity, const char* owner, const char* operation) noexcept {
  if (owner)
    std::snprintf(buffer, capacity, "vindral::%s::%s", owner, operation);
  else
    std::snprintf(buffer, capacity, "vindral::%s", operation);
}

}  // namespace vindral
