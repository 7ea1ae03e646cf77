#include "QlogReader.h"

#include "productenv/Aes.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace vindral::qlog {

namespace {
constexpr uint64_t kScramble = VINDRAL_LOG_SCRAMBLE;
constexpr char kRecordKey[] = VINDRAL_LOG_RECORD_KEY;
static_assert(sizeof kRecordKey == 33, "the record key has 32 characters");

bool at(const std::vector<unsigned char>& bytes, size_t offset, const char* mark) {
  return offset + 4 <= bytes.size() && std::memcmp(bytes.data() + offset, mark, 4) == 0;
}
}  // namespace

LogFile parse(const std::vector<unsigned char>& bytes) {
  LogFile file;
  if (!at(bytes, 0, "QL20")) return file;
  file.valid = true;
  size_t offset = 4;
  while (offset + 4 <= bytes.size()) {
    if (at(bytes, offset, "golq")) {
      file.closed = true;
      offset += 4;
      break;
    }
    if (bytes[offset] != 0xFF) break;  // zeros after the last record
    const size_t length =
        static_cast<size_t>(bytes[offset + 2]) | (static_cast<size_t>(bytes[offset + 3]) << 8);
    if (length < 4 || offset + length > bytes.size()) break;
    Record record;
    record.flags = bytes[offset + 1];
    std::string payload(bytes.begin() + static_cast<std::ptrdiff_t>(offset + 4),
                        bytes.begin() + static_cast<std::ptrdiff_t>(offset + length));
    if (record.flags & 0x04) {
      std::string plain(payload.size(), '\0');
      int plainLength = 0;
      record.readable = !payload.empty() &&
                        aesDecryptPkcs7(reinterpret_cast<const unsigned char*>(kRecordKey),
                                        reinterpret_cast<const unsigned char*>(payload.data()),
                                        reinterpret_cast<unsigned char*>(plain.data()),
                                        static_cast<unsigned>(payload.size()), plainLength) &&
                        plainLength >= 0;
      payload = record.readable ? plain.substr(0, static_cast<size_t>(plainLength)) : std::string();
    } else if (record.flags & 0x02) {
      for (size_t word = 0; 8 * (word + 1) <= payload.size(); ++word)
        for (size_t i = 0; i < 8; ++i)
          payload[8 * word + i] =
              static_cast<char>(payload[8 * word + i] ^ static_cast<char>(kScramble >> (8 * i)));
    }
    record.text = payload;
    file.records.push_back(std::move(record));
    offset += length;
  }
  file.endOffset = offset;
  return file;
}

LogFile readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
  return parse(bytes);
}

std::vector<std::string> fields(const std::string& text) {
  std::vector<std::string> parts(1);
  for (const char c : text) {
    if (c == '\t')
      parts.emplace_back();
    else
      parts.back() += c;
  }
  return parts;
}

}  // namespace vindral::qlog
