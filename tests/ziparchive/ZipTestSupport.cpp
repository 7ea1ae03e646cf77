#include "ZipTestSupport.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

namespace vindral::test {

std::string readBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return {};
  std::string bytes(static_cast<size_t>(in.tellg()), '\0');
  in.seekg(0);
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

int runProgram(const std::vector<std::string>& arguments, const std::filesystem::path& log) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out >= 0) {
      dup2(out, STDOUT_FILENO);
      dup2(out, STDERR_FILENO);
    }
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

const char* readerName(Reader reader) {
  switch (reader) {
    case Reader::PythonZipfile:
      return "python-zipfile";
    case Reader::Bsdtar:
      return "bsdtar";
    case Reader::Unzip:
      return "unzip";
  }
  return "?";
}

bool extractWith(Reader reader, const std::filesystem::path& archive, const std::filesystem::path& into,
                 const std::string& password) {
  std::filesystem::create_directories(into);
  const std::filesystem::path log = into.parent_path() / (into.filename().string() + ".log");
  std::vector<std::string> arguments;
  switch (reader) {
    case Reader::PythonZipfile:
      // extractall checks every entry's CRC-32 as it reads.
      arguments = {VINDRAL_TEST_PYTHON3,
                   "-c",
                   "import sys, zipfile\n"
                   "pwd = sys.argv[3].encode() if sys.argv[3] else None\n"
                   "with zipfile.ZipFile(sys.argv[1]) as z:\n"
                   "    z.extractall(sys.argv[2], pwd=pwd)\n",
                   archive.string(),
                   into.string(),
                   password};
      break;
    case Reader::Bsdtar:
      arguments = {VINDRAL_TEST_BSDTAR, "-x", "-f", archive.string(), "-C", into.string()};
      if (!password.empty()) arguments.insert(arguments.end(), {"--passphrase", password});
      break;
    case Reader::Unzip:
      arguments = {VINDRAL_TEST_UNZIP, "-q", "-o"};
      if (!password.empty()) arguments.insert(arguments.end(), {"-P", password});
      arguments.insert(arguments.end(), {archive.string(), "-d", into.string()});
      break;
  }
  return runProgram(arguments, log) == 0;
}

uint16_t readU16(const std::string& bytes, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(bytes.at(at)) |
                               static_cast<unsigned char>(bytes.at(at + 1)) << 8);
}

uint32_t readU32(const std::string& bytes, size_t at) {
  return readU16(bytes, at) | static_cast<uint32_t>(readU16(bytes, at + 2)) << 16;
}

ParsedArchive parseArchive(const std::string& bytes) {
  constexpr size_t kEndBytes = 22;
  ParsedArchive archive;
  if (bytes.size() < kEndBytes) return archive;
  const size_t end = bytes.size() - kEndBytes;
  if (readU32(bytes, end) != 0x06054B50) return archive;
  archive.entryCount = readU16(bytes, end + 10);
  archive.directorySize = readU32(bytes, end + 12);
  archive.directoryOffset = readU32(bytes, end + 16);
  if (archive.directoryOffset + static_cast<size_t>(archive.directorySize) != end) return archive;
  size_t at = archive.directoryOffset;
  for (uint16_t i = 0; i < archive.entryCount; ++i) {
    if (at + 46 > end || readU32(bytes, at) != 0x02014B50) return archive;
    ParsedEntry e{};
    e.versionMadeBy = readU16(bytes, at + 4);
    e.versionNeeded = readU16(bytes, at + 6);
    e.centralFlags = readU16(bytes, at + 8);
    e.method = readU16(bytes, at + 10);
    e.dosTime = readU16(bytes, at + 12);
    e.dosDate = readU16(bytes, at + 14);
    e.centralCrc = readU32(bytes, at + 16);
    e.centralCompressed = readU32(bytes, at + 20);
    e.centralSize = readU32(bytes, at + 24);
    const uint16_t nameLength = readU16(bytes, at + 28);
    const uint16_t extraLength = readU16(bytes, at + 30);
    const uint16_t commentLength = readU16(bytes, at + 32);
    e.externalAttributes = readU32(bytes, at + 38);
    e.localHeaderOffset = readU32(bytes, at + 42);
    e.name = bytes.substr(at + 46, nameLength);
    e.centralExtra = bytes.substr(at + 46 + nameLength, extraLength);
    at += 46u + nameLength + extraLength + commentLength;

    const size_t local = e.localHeaderOffset;
    if (local + 30 > bytes.size() || readU32(bytes, local) != 0x04034B50) return archive;
    e.localFlags = readU16(bytes, local + 6);
    const uint32_t dosDateTime = e.dosTime | uint32_t{e.dosDate} << 16;
    if (readU16(bytes, local + 8) != e.method || readU32(bytes, local + 10) != dosDateTime) return archive;
    e.localCrc = readU32(bytes, local + 14);
    e.localCompressed = readU32(bytes, local + 18);
    e.localSize = readU32(bytes, local + 22);
    const uint16_t localName = readU16(bytes, local + 26);
    const uint16_t localExtra = readU16(bytes, local + 28);
    if (bytes.substr(local + 30, localName) != e.name) return archive;
    e.localExtra = bytes.substr(local + 30 + localName, localExtra);
    e.dataOffset = local + 30 + localName + localExtra;
    const size_t descriptor = e.dataOffset + e.centralCompressed;
    e.hasDescriptor = descriptor + 16 <= bytes.size() && readU32(bytes, descriptor) == 0x08074B50;
    if (e.hasDescriptor) {
      e.descriptorCrc = readU32(bytes, descriptor + 4);
      e.descriptorCompressed = readU32(bytes, descriptor + 8);
      e.descriptorSize = readU32(bytes, descriptor + 12);
    }
    archive.entries.push_back(e);
  }
  archive.valid = at == end;
  return archive;
}

}  // namespace vindral::test
