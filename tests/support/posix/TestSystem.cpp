#include "support/TestSystem.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>

#include "support/TestSupport.h"

namespace vindral::test {

GuardedBytes::GuardedBytes(size_t bytes) {
  const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  const size_t pages = (bytes + page - 1) / page;
  m_mappingSize = (pages + 1) * page;
  void* mapping = ::mmap(nullptr, m_mappingSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED) return;
  m_mapping = mapping;
  auto* guard = static_cast<unsigned char*>(mapping) + pages * page;
  if (::mprotect(guard, page, PROT_NONE) != 0) return;
  m_data = guard - bytes;
  m_size = bytes;
}

GuardedBytes::~GuardedBytes() {
  if (m_mapping) ::munmap(m_mapping, m_mappingSize);
}

void setVariable(const char* name, const std::optional<std::string>& value) {
  if (value)
    ::setenv(name, value->c_str(), 1);
  else
    ::unsetenv(name);
}

std::string moduleFile(const std::string& name) {
  return "lib" + name + ".so";
}

std::string executableFile(const std::string& name) {
  return name;
}

uint64_t systemThreadId() {
  return static_cast<uint64_t>(::gettid());
}

std::tm localTimeOf(std::time_t at) {
  std::tm parts{};
  ::localtime_r(&at, &parts);
  return parts;
}

std::optional<std::string> readNamedMemory(const std::string& name, size_t bytes) {
  const int reader = ::shm_open(("/" + name).c_str(), O_RDONLY | O_CLOEXEC, 0);
  if (reader < 0) return std::nullopt;
  void* view = ::mmap(nullptr, bytes, PROT_READ, MAP_SHARED, reader, 0);
  ::close(reader);
  if (view == MAP_FAILED) return std::nullopt;
  std::string content(static_cast<const char*>(view), bytes);
  ::munmap(view, bytes);
  return content;
}

}  // namespace vindral::test
