// Writes that fail part-way: a child process whose files cannot grow beyond a limit, where the system has
// such a limit.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vindral::test {

/// Empty where a process's writes can be limited; otherwise why they cannot, for the tests to name.
std::string whyWritesCannotBeLimited();

/// Runs `write` in a child process in which no file can grow beyond `limit` bytes (a write that would fails
/// instead, and the process goes on); the codes it returns. Empty when the child did not finish.
std::vector<int> withWriteLimit(uint64_t limit, const std::function<std::vector<int>()>& write);

}  // namespace vindral::test
