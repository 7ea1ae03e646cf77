// A program for the Windows tests: it writes each argument as one line of debugger output, for the test that
// debugs it, and carries a version resource of known numbers (PlatformChild.rc).
#include "platform/process.h"
#include "platform/text.h"

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) vindral::platform::debugOutput(vindral::platform::utf8ToUtf16(argv[i]));
  return 0;
}
