// A host process for the log tests, named like the suite's main process so that it writes log files. It loads
// MODULE first when one is named, then the built library, makes COUNT graph creations fail (each one logs an
// error), prints "logged", then either returns at once ("exit") or waits until its standard input closes
// ("wait").
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/module.h"
#include "platform/text.h"
#include "vindral.h"

using vindral::platform::Module;
using vindral::platform::utf8ToUtf16;

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr, "usage: vdh LIBRARY exit|wait COUNT [MODULE]\n");
    return 2;
  }
  Module module;
  if (argc == 5 && !(module = Module::load(utf8ToUtf16(argv[4])))) {
    std::fprintf(stderr, "cannot load %s\n", argv[4]);
    return 1;
  }
  Module library = Module::load(utf8ToUtf16(argv[1]));
  if (!library) {
    std::fprintf(stderr, "cannot load %s\n", argv[1]);
    return 1;
  }
  using CreateByPath =
      int32_t (*)(const char16_t* const*, int32_t, const char16_t*, vindral::GraphInterface**);
  const auto create = reinterpret_cast<CreateByPath>(library.symbol("createGraphByPath"));
  // Both stay loaded until the process ends, as in a host that never unloads them.
  library.keep();
  module.keep();
  if (!create) return 1;
  const long count = std::strtol(argv[3], nullptr, 10);
  for (long i = 0; i < count; ++i) {
    vindral::GraphInterface* graph = nullptr;
    create(nullptr, 0, nullptr, &graph);  // fails: "path is NULL!"
  }
  std::printf("logged\n");
  std::fflush(stdout);
  if (std::strcmp(argv[2], "wait") == 0) {
    char buffer[16];
    while (std::fread(buffer, 1, sizeof buffer, stdin) > 0) {
    }
  }
  return 0;
}
