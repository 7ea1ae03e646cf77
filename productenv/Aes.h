// AES (FIPS-197) in ECB mode with PKCS#7 padding, for the enciphered names and values of the product
// configuration and the enciphered log records. Stateless; every function may be called from any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace vindral {

inline constexpr size_t kAesBlockSize = 16;
inline constexpr size_t kAes256KeySize = 32;

/// The round keys of one key (16, 24 or 32 bytes), expanded as FIPS-197 section 5.2 says.
class AesKeySchedule {
 public:
  AesKeySchedule() = default;
  AesKeySchedule(const AesKeySchedule&) = delete;
  AesKeySchedule& operator=(const AesKeySchedule&) = delete;
  /// Wipes the round keys.
  ~AesKeySchedule();

  /// False for any other key length.
  bool expand(const unsigned char* key, size_t keyBytes);
  void encryptBlock(const unsigned char* in, unsigned char* out) const;
  void decryptBlock(const unsigned char* in, unsigned char* out) const;

 private:
  static constexpr int kMaxRounds = 14;
  std::array<unsigned char, kAesBlockSize*(kMaxRounds + 1)> m_roundKeys{};
  int m_rounds = 0;
};

/// (length with its low four bits cleared) + 16: the size of the ciphertext of `length` bytes.
unsigned aesPaddedSize(int32_t length);

/// Pads `length` bytes of `source` (PKCS#7: 1 to 16 bytes of the pad count) and enciphers them block by block
/// under the 32-byte `key` into `destination`, which holds aesPaddedSize(length) bytes. Always true.
bool aesEncryptPkcs7(const unsigned char* key, const unsigned char* source, unsigned char* destination,
                     int32_t length);

/// Deciphers `length` bytes (a non-zero multiple of 16) of `source` into `destination` (`length` bytes) and
/// sets `plainLength` to `length` less the pad count of the last byte. False for a null buffer, a wrong
/// length or a pad count above 16 (the blocks but the last are written then; `plainLength` is not). The
/// pad bytes before the last are not checked.
bool aesDecryptPkcs7(const unsigned char* key, const unsigned char* source, unsigned char* destination,
                     unsigned length, int& plainLength);

}  // namespace vindral
