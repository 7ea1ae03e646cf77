#include "platform/module.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <memory>

#include "platform/posix/system_path.h"
#include "platform/text.h"

namespace vindral::platform {

Module Module::findLoaded(std::u16string_view fileName) {
  const auto name = posix::systemPath(fileName);
  if (!name) return {};
  return Module(::dlopen(name->c_str(), RTLD_NOW | RTLD_NOLOAD));
}

Module Module::load(std::u16string_view path) {
  const auto name = posix::systemPath(path);
  if (!name || name->empty()) return {};  // the loader would answer an empty name with the program itself
  return Module(::dlopen(name->c_str(), RTLD_NOW | RTLD_LOCAL));
}

Module& Module::operator=(Module&& other) noexcept {
  if (this != &other) {
    if (m_handle) ::dlclose(m_handle);
    m_handle = other.m_handle;
    other.m_handle = nullptr;
  }
  return *this;
}

Module::~Module() {
  if (m_handle) ::dlclose(m_handle);
}

void* Module::symbol(const char* name) const {
  return m_handle ? ::dlsym(m_handle, name) : nullptr;
}

std::u16string moduleFileName(std::u16string_view name) {
  std::u16string file = u"lib";
  file += name;
  file += u".so";
  return file;
}

std::u16string ownModulePath() {
  Dl_info info{};
  link_map* map = nullptr;
  static const int anchor = 0;
  if (::dladdr1(&anchor, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0 || !map) return {};
  // The main program's link map has no name of its own.
  const char* name = (map->l_name && map->l_name[0]) ? map->l_name : "/proc/self/exe";
  const std::unique_ptr<char, decltype(&std::free)> full(::realpath(name, nullptr), &std::free);
  return full ? utf8ToUtf16(full.get()) : std::u16string();
}

bool pinOwnModule() {
  // Once per process: the flag holds for the life of the process, and the handle is never closed.
  static const bool pinned = [] {
    Dl_info info{};
    link_map* map = nullptr;
    static const int anchor = 0;
    if (::dladdr1(&anchor, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0 || !map) return false;
    // The main program's link map has no name: it is never unloaded.
    if (!map->l_name || !map->l_name[0]) return true;
    return ::dlopen(map->l_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;
  }();
  return pinned;
}

}  // namespace vindral::platform
