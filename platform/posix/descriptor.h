// The calls on descriptors that the POSIX units share, each retried when a signal interrupts it.
#pragma once

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <string>

#include "platform/file.h"

namespace vindral::platform::posix {

/// Opens `name` with `flags` (close-on-exec added); an empty handle on failure, errno saying why.
inline FileHandle openFile(const std::string& name, int flags, mode_t mode = 0) {
  for (;;) {
    const int descriptor = ::open(name.c_str(), flags | O_CLOEXEC, mode);
    if (descriptor >= 0) return FileHandle(descriptor);
    if (errno != EINTR) return {};
  }
}

/// Takes the whole-file advisory lock `operation` (LOCK_SH or LOCK_EX) on the open file description without
/// waiting; false when another description holds a conflicting one (errno EWOULDBLOCK) or on an error.
inline bool lockNow(const FileHandle& file, int operation) {
  for (;;) {
    if (::flock(static_cast<int>(file.get()), operation | LOCK_NB) == 0) return true;
    if (errno != EINTR) return false;
  }
}

}  // namespace vindral::platform::posix
