// Prints the records of a log file, one line each: "flags<TAB>text". Exit code 1 when the file is no log.
// With --support-line KEY VALUE it prints the enciphered line that sets KEY to VALUE in the product
// configuration's Support section, under this build's product configuration key.
#include <cstdio>
#include <cstring>

#include "QlogReader.h"
#include "productenv/ProductConfig.h"

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--support-line") == 0) {
    std::printf("%s = %s\n", vindral::encipherName(argv[2]).c_str(), vindral::encipherName(argv[3]).c_str());
    return 0;
  }
  if (argc != 2) {
    std::fprintf(stderr, "usage: qlogread FILE.qlog\n       qlogread --support-line KEY VALUE\n");
    return 2;
  }
  const vindral::qlog::LogFile file = vindral::qlog::readFile(argv[1]);
  if (!file.valid) {
    std::fprintf(stderr, "%s: not a log file\n", argv[1]);
    return 1;
  }
  for (const auto& record : file.records)
    std::printf("%02x\t%s\n", record.flags, record.readable ? record.text.c_str() : "(does not decipher)");
  std::printf("-- %zu records, %s\n", file.records.size(), file.closed ? "closed" : "not closed");
  return 0;
}
