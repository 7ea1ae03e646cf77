#include "productenv/Base64.h"

#include <array>
#include <string_view>

namespace vindral {

namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kPad = '=';
constexpr unsigned char kOutside = 63;  // what a character outside the alphabet reads as

struct DecodeTable {
  std::array<unsigned char, 256> values{};
  constexpr DecodeTable() {
    for (unsigned char& v : values) v = kOutside;
    for (size_t i = 0; i < kAlphabet.size(); ++i)
      values[static_cast<unsigned char>(kAlphabet[i])] = static_cast<unsigned char>(i);
  }
};
constexpr DecodeTable kDecode;

}  // namespace

size_t base64EncodedSize(size_t bytes) {
  return (bytes + 2) / 3 * 4;
}

size_t base64Encode(const unsigned char* bytes, size_t length, char* characters) {
  size_t written = 0;
  for (size_t at = 0; at < length; at += 3) {
    const size_t left = length - at;
    const unsigned group = (unsigned{bytes[at]} << 16) | (left > 1 ? unsigned{bytes[at + 1]} << 8 : 0u) |
                           (left > 2 ? unsigned{bytes[at + 2]} : 0u);
    characters[written++] = kAlphabet[(group >> 18) & 0x3F];
    characters[written++] = kAlphabet[(group >> 12) & 0x3F];
    characters[written++] = left > 1 ? kAlphabet[(group >> 6) & 0x3F] : kPad;
    characters[written++] = left > 2 ? kAlphabet[group & 0x3F] : kPad;
  }
  return written;
}

size_t base64Decode(const char* text, size_t count, unsigned char* bytes) {
  if (!text || !bytes || count == 0) return 0;
  while (count > 0 && text[count - 1] == kPad) --count;
  size_t written = 0;
  for (size_t at = 0; at < count; at += 4) {
    const size_t left = count - at;
    auto value = [&](size_t i) {
      return i < left ? kDecode.values[static_cast<unsigned char>(text[at + i])] : kOutside;
    };
    const unsigned c0 = value(0), c1 = value(1), c2 = value(2), c3 = value(3);
    bytes[written++] = static_cast<unsigned char>((c0 << 2) | (c1 >> 4));
    if (left > 2) bytes[written++] = static_cast<unsigned char>(((c1 & 0x0F) << 4) | (c2 >> 2));
    if (left > 3) bytes[written++] = static_cast<unsigned char>(((c2 & 0x03) << 6) | c3);
  }
  return written;
}

}  // namespace vindral
