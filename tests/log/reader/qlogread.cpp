// Prints the records of a log file, one line each: "flags<TAB>text". Exit code 1 when the file is no log.
#include <cstdio>

#include "QlogReader.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: qlogread FILE.qlog\n");
    return 2;
  }
  const vindral::qlog::LogFile file = vindral::qlog::readFile(argv[1]);
  if (!file.valid) {
    std::fprintf(stderr, "%s: not a log file\n", argv[1]);
    return 1;
  }
  for (const auto& record : file.records)
    std::printf("%02x\t%s\n", record.flags, record.readable ? record.text.c_str() : "(enciphered)");
  std::printf("-- %zu records, %s\n", file.records.size(), file.closed ? "closed" : "not closed");
  return 0;
}
