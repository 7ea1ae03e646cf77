#include "graph/Logging.h"

namespace vindral {

LogTarget** getLogger() noexcept {
  static LogTarget* logger = nullptr;
  return &logger;
}

bool shouldLog(LogTarget** logger, int level) noexcept {
  return level <= (*logger)->effectiveLevel();
}

}  // namespace vindral
