// Windows has nothing that a test can set to fail a process's writes at a chosen length.
#include "../WriteLimit.h"

namespace vindral::test {

std::string whyWritesCannotBeLimited() {
  return "Windows has no limit on the size of a process's files (Linux's RLIMIT_FSIZE), and its ways to fail "
         "a write at a chosen length (disk quotas, a volume of that size) need an administrator and are not "
         "there under Wine";
}

std::vector<int> withWriteLimit(uint64_t, const std::function<std::vector<int>()>&) {
  return {};
}

}  // namespace vindral::test
