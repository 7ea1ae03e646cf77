#include "ArchiveReader.h"

#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <sstream>

namespace vindral::test {

namespace {

uint32_t u16(const std::string& bytes, size_t at) {
  return static_cast<uint32_t>(static_cast<unsigned char>(bytes[at]) |
                               static_cast<unsigned char>(bytes[at + 1]) << 8);
}

uint32_t u32(const std::string& bytes, size_t at) {
  return u16(bytes, at) | u16(bytes, at + 2) << 16;
}

/// The traditional zip cipher's three keys, as its readers keep them.
class Decipher {
 public:
  explicit Decipher(const std::string& password) {
    for (const char c : password) update(static_cast<unsigned char>(c));
  }
  unsigned char next(unsigned char in) {
    const uint32_t temp = (m_keys[2] & 0xFFFF) | 2;
    const auto plain = static_cast<unsigned char>(in ^ ((temp * (temp ^ 1)) >> 8));
    update(plain);
    return plain;
  }

 private:
  static uint32_t crcStep(uint32_t crc, unsigned char byte) {
    return static_cast<uint32_t>(get_crc_table()[(crc ^ byte) & 0xFF]) ^ (crc >> 8);
  }
  void update(unsigned char plain) {
    m_keys[0] = crcStep(m_keys[0], plain);
    m_keys[1] = (m_keys[1] + (m_keys[0] & 0xFF)) * 134775813u + 1;
    m_keys[2] = crcStep(m_keys[2], static_cast<unsigned char>(m_keys[1] >> 24));
  }
  uint32_t m_keys[3] = {0x12345678u, 0x23456789u, 0x34567890u};
};

std::optional<std::string> inflateRaw(const std::string& data, size_t size) {
  std::string out(size, '\0');
  z_stream stream{};
  if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return std::nullopt;
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = inflate(&stream, Z_FINISH);
  const bool whole = result == Z_STREAM_END && stream.total_out == size;
  inflateEnd(&stream);
  if (!whole) return std::nullopt;
  return out;
}

}  // namespace

std::optional<std::string> readArchiveEntry(const std::filesystem::path& archive, const std::string& entry,
                                            const std::string& password) {
  std::ifstream file(archive, std::ios::binary);
  std::ostringstream content;
  content << file.rdbuf();
  const std::string bytes = content.str();
  if (bytes.size() < 22) return std::nullopt;
  size_t end = bytes.size() - 22;
  while (end > 0 && u32(bytes, end) != 0x06054B50) --end;
  if (u32(bytes, end) != 0x06054B50) return std::nullopt;
  size_t at = u32(bytes, end + 16);
  for (uint32_t i = 0, count = u16(bytes, end + 10); i < count; ++i) {
    if (at + 46 > end || u32(bytes, at) != 0x02014B50) return std::nullopt;
    const uint32_t flags = u16(bytes, at + 8), method = u16(bytes, at + 10), crc = u32(bytes, at + 16);
    const uint32_t compressed = u32(bytes, at + 20), size = u32(bytes, at + 24);
    const uint32_t nameLength = u16(bytes, at + 28), local = u32(bytes, at + 42);
    const std::string name = bytes.substr(at + 46, nameLength);
    at += 46 + nameLength + u16(bytes, at + 30) + u16(bytes, at + 32);
    if (name != entry) continue;

    if (local + 30 > bytes.size() || u32(bytes, local) != 0x04034B50) return std::nullopt;
    const size_t data = local + 30 + u16(bytes, local + 26) + u16(bytes, local + 28);
    if (data + compressed > bytes.size()) return std::nullopt;
    std::string stored = bytes.substr(data, compressed);
    if (flags & 1) {
      Decipher decipher(password);
      for (char& c : stored) c = static_cast<char>(decipher.next(static_cast<unsigned char>(c)));
      if (stored.size() < 12) return std::nullopt;
      stored.erase(0, 12);  // the cipher's header
    }
    std::optional<std::string> plain;
    if (method == 0)
      plain = stored;
    else if (method == 8)
      plain = inflateRaw(stored, size);
    if (!plain || plain->size() != size) return std::nullopt;
    const std::string& text = *plain;
    const auto sum = crc32(0, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size()));
    if (static_cast<uint32_t>(sum) != crc) return std::nullopt;
    return plain;
  }
  return std::nullopt;
}

}  // namespace vindral::test
