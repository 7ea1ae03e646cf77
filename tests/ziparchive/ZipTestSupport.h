// What the archive tests share: reading an archive's records back, and (on POSIX systems, in
// posix/OutsideReaders.cpp) running the outside readers.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace vindral::test {

/// A whole file's bytes; empty when it cannot be read.
std::string readBytes(const std::filesystem::path& path);

/// Runs a program with these arguments and no shell; its exit status (-1 when it could not run). Its
/// output goes to `log`.
int runProgram(const std::vector<std::string>& arguments, const std::filesystem::path& log);

/// The outside readers that must extract our archives: Python's zipfile, bsdtar and unzip.
enum class Reader { PythonZipfile, Bsdtar, Unzip };
const char* readerName(Reader reader);
/// Extracts `archive` into `into` (made if missing) with `password` ("" for none); true when the reader
/// reports success. Its messages are in `into`/../<reader>.log.
bool extractWith(Reader reader, const std::filesystem::path& archive, const std::filesystem::path& into,
                 const std::string& password);

/// One entry as the central directory and the local header describe it.
struct ParsedEntry {
  uint16_t centralFlags, localFlags, method, dosTime, dosDate, versionMadeBy, versionNeeded;
  uint32_t centralCrc, localCrc, centralCompressed, localCompressed, centralSize, localSize;
  uint32_t externalAttributes, localHeaderOffset;
  std::string name;
  std::string localExtra, centralExtra;
  size_t dataOffset;   ///< where the entry's data (with the encryption header) starts
  bool hasDescriptor;  ///< a 16-byte descriptor with signature follows the data
  uint32_t descriptorCrc, descriptorCompressed, descriptorSize;
};

struct ParsedArchive {
  bool valid = false;  ///< every record where the end record says, with its signature
  uint16_t entryCount = 0;
  uint32_t directorySize = 0;
  uint32_t directoryOffset = 0;
  std::vector<ParsedEntry> entries;
};

/// Reads the end record, the central directory and each local header of `bytes`.
ParsedArchive parseArchive(const std::string& bytes);

uint16_t readU16(const std::string& bytes, size_t at);
uint32_t readU32(const std::string& bytes, size_t at);

}  // namespace vindral::test
