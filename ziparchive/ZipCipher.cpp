#include "ziparchive/ZipCipher.h"

#include "platform/memory.h"
#include "ziparchive/Crc32.h"

namespace vindral::zip {

namespace {
constexpr uint32_t kInitialKeys[3] = {0x12345678u, 0x23456789u, 0x34567890u};
constexpr uint32_t kKeyMultiplier = 134775813u;
constexpr uint32_t kKeyStreamBit = 2;
}  // namespace

void ZipCipher::start(std::string_view password) {
  for (int i = 0; i < 3; ++i) m_keys[i] = kInitialKeys[i];
  for (const char c : password) update(static_cast<uint8_t>(c));
}

void ZipCipher::update(uint8_t plain) {
  m_keys[0] = crc32Step(m_keys[0], plain);
  m_keys[1] = (m_keys[1] + (m_keys[0] & 0xFFu)) * kKeyMultiplier + 1;
  m_keys[2] = crc32Step(m_keys[2], static_cast<uint8_t>(m_keys[1] >> 24));
}

void ZipCipher::encipher(uint8_t* bytes, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const uint32_t t = (m_keys[2] | kKeyStreamBit) & 0xFFFFu;
    const uint8_t plain = bytes[i];
    bytes[i] = static_cast<uint8_t>(plain ^ ((t * (t ^ 1u)) >> 8));
    update(plain);
  }
}

void ZipCipher::wipe() {
  platform::wipe(m_keys, sizeof m_keys);
}

}  // namespace vindral::zip
