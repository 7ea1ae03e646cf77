#include "platform/output_file.h"

#include "platform/win32/windows.h"

namespace vindral::platform {

OutputFile OutputFile::createAlways(std::u16string_view path) {
  const auto name = win32::systemPath(path);
  if (!name) return {};
  // Shared with nobody. A file that someone holds refuses the open before it is emptied.
  return OutputFile(FileHandle(win32::storedHandle(::CreateFileW(
      name->c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr))));
}

}  // namespace vindral::platform
