#include "ZipTestSupport.h"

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
