// The traditional PKWARE encryption of zip entries (APPNOTE 6.1): three 32-bit keys driven by the password
// and by every plain byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vindral::zip {

/// Bytes of the encryption header in front of an entry's data.
inline constexpr size_t kEncryptionHeaderBytes = 12;

class ZipCipher {
 public:
  ZipCipher() = default;
  ZipCipher(const ZipCipher&) = delete;
  ZipCipher& operator=(const ZipCipher&) = delete;
  ~ZipCipher() { wipe(); }

  /// Starts an entry: the initial keys, updated with each byte of `password`.
  void start(std::string_view password);
  /// Enciphers `count` bytes in place, continuing the key stream.
  void encipher(uint8_t* bytes, size_t count);
  /// Overwrites the keys, which reveal as much as the password.
  void wipe();

 private:
  void update(uint8_t plain);
  uint32_t m_keys[3] = {};
};

}  // namespace vindral::zip
