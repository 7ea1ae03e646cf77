#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "CipherTestSupport.h"
#include "productenv/Aes.h"
#include "productenv/Base64.h"
#include "productenv/ProductConfig.h"
#include "support/TestSupport.h"

namespace vindral {
namespace {

using Bytes = std::vector<unsigned char>;
using test::configuredKey;
using test::toHex;

Bytes fromHex(const std::string& hex) {
  Bytes bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(static_cast<unsigned char>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

Bytes counting(size_t count) {
  Bytes bytes(count);
  for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<unsigned char>(i);
  return bytes;
}

// The example vectors of FIPS-197 appendix C, one per key length.
TEST(Aes, EnciphersAndDeciphersTheStandardsExampleVectors) {
  struct Vector {
    size_t keyBytes;
    const char* cipher;
  };
  const Vector vectors[] = {
      {16, "69c4e0d86a7b0430d8cdb78070b4c55a"},
      {24, "dda97ca4864cdfe06eaf70a0ec0d7191"},
      {32, "8ea2b7ca516745bfeafc49904b496089"},
  };
  const Bytes plain = fromHex("00112233445566778899aabbccddeeff");
  for (const Vector& v : vectors) {
    AesKeySchedule schedule;
    ASSERT_TRUE(schedule.expand(counting(v.keyBytes).data(), v.keyBytes));
    unsigned char out[16];
    schedule.encryptBlock(plain.data(), out);
    EXPECT_EQ(toHex(out, 16), v.cipher) << v.keyBytes;
    unsigned char back[16];
    schedule.decryptBlock(out, back);
    EXPECT_EQ(Bytes(back, back + 16), plain) << v.keyBytes;
  }
  AesKeySchedule schedule;
  EXPECT_FALSE(schedule.expand(counting(20).data(), 20));
}

TEST(Aes, AKeyScheduleLeavesNoKeyBehind) {
  const Bytes key = counting(32);
  alignas(AesKeySchedule) unsigned char storage[sizeof(AesKeySchedule)];
  auto* schedule = new (storage) AesKeySchedule;
  ASSERT_TRUE(schedule->expand(key.data(), key.size()));
  const auto holdsKey = [&] {
    return std::search(storage, storage + sizeof storage, key.begin(), key.end());
  };
  ASSERT_NE(holdsKey(), storage + sizeof storage);  // the first round keys are the key itself
  schedule->~AesKeySchedule();
  EXPECT_EQ(holdsKey(), storage + sizeof storage);
}

TEST(Aes, PadsWithOneToSixteenBytesAndRemovesThem) {
  const int sizes[][2] = {{0, 16}, {15, 16}, {16, 32}, {17, 32}};
  for (const auto& s : sizes) EXPECT_EQ(aesPaddedSize(s[0]), static_cast<unsigned>(s[1])) << s[0];

  const Bytes key = counting(32);
  const Bytes plain = fromHex("00112233445566778899aabbccddeeff");
  unsigned char cipher[32];
  ASSERT_TRUE(aesEncryptPkcs7(key.data(), plain.data(), cipher, 16));
  AesKeySchedule schedule;
  schedule.expand(key.data(), 32);
  unsigned char expected[16];
  schedule.encryptBlock(plain.data(), expected);
  EXPECT_EQ(toHex(cipher, 16), "8ea2b7ca516745bfeafc49904b496089");
  const Bytes fullPad(16, 16);
  schedule.encryptBlock(fullPad.data(), expected);
  EXPECT_EQ(toHex(cipher + 16, 16), toHex(expected, 16)) << "a whole block of padding";

  unsigned char back[32] = {};
  int plainLength = -1;
  ASSERT_TRUE(aesDecryptPkcs7(key.data(), cipher, back, 32, plainLength));
  EXPECT_EQ(plainLength, 16);
  EXPECT_EQ(Bytes(back, back + 16), plain);

  unsigned char empty[16];
  ASSERT_TRUE(aesEncryptPkcs7(key.data(), nullptr, empty, 0));
  ASSERT_TRUE(aesDecryptPkcs7(key.data(), empty, back, 16, plainLength));
  EXPECT_EQ(plainLength, 0);
}

TEST(Aes, RefusesWrongLengthsAndPadCountsAboveSixteen) {
  const Bytes key = counting(32);
  AesKeySchedule schedule;
  schedule.expand(key.data(), 32);
  auto encipheredBlockEndingWith = [&](unsigned char last) {
    Bytes block(16, 'x');
    block[15] = last;
    Bytes cipher(16);
    schedule.encryptBlock(block.data(), cipher.data());
    return cipher;
  };
  unsigned char out[32];
  int plainLength = -1;
  const Bytes seventeen = encipheredBlockEndingWith(17);
  EXPECT_FALSE(aesDecryptPkcs7(key.data(), seventeen.data(), out, 16, plainLength));
  EXPECT_EQ(plainLength, -1);
  const Bytes twentyFour(24, 0);
  EXPECT_FALSE(aesDecryptPkcs7(key.data(), twentyFour.data(), out, 24, plainLength));
  EXPECT_FALSE(aesDecryptPkcs7(key.data(), twentyFour.data(), out, 0, plainLength));
  EXPECT_FALSE(aesDecryptPkcs7(key.data(), nullptr, out, 16, plainLength));

  // A last byte of 0 removes nothing; the pad bytes before it are not compared.
  const Bytes zero = encipheredBlockEndingWith(0);
  ASSERT_TRUE(aesDecryptPkcs7(key.data(), zero.data(), out, 16, plainLength));
  EXPECT_EQ(plainLength, 16);
  const Bytes three = encipheredBlockEndingWith(3);
  ASSERT_TRUE(aesDecryptPkcs7(key.data(), three.data(), out, 16, plainLength));
  EXPECT_EQ(plainLength, 13);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 13), std::string(13, 'x'));
}

// RFC 4648 section 10.
TEST(Base64, EncodesAndDecodesTheStandardsTestVectors) {
  const std::pair<std::string, std::string> vectors[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [plain, encoded] : vectors) {
    EXPECT_EQ(base64EncodedSize(plain.size()), encoded.size()) << plain;
    std::string out(encoded.size(), '?');
    EXPECT_EQ(base64Encode(reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), out.data()),
              encoded.size());
    EXPECT_EQ(out, encoded);
    std::string back(encoded.size(), '\0');
    back.resize(base64Decode(encoded.data(), encoded.size(), reinterpret_cast<unsigned char*>(back.data())));
    EXPECT_EQ(back, plain) << encoded;
  }
}

TEST(Base64, DecodesLenientlyWithoutRefusingAnything) {
  struct Case {
    std::string text;
    std::string bytes;
  };
  const Case cases[] = {
      {"QUJD", "ABC"},     {"QUI=", "AB"},    {"QQ==", "A"},
      {"====", ""},        {"QUJDR", "ABCG"},  // a lone last character is completed with 63: 17 * 4 + 3
      {"Q!==", "C"},                           // '!' reads as 63: 16 * 4 + 3
      {"Q=I=", "C\xf2"},                       // an inner '=' is 63 too: 63 % 16 * 16 + 8 / 4
      {"Q\xC3Z", "C\xf6"},                     // so is any byte of 128 or above: 240 + 25 / 4
  };
  for (const Case& c : cases) {
    std::string out(c.text.size(), '\0');
    out.resize(base64Decode(c.text.data(), c.text.size(), reinterpret_cast<unsigned char*>(out.data())));
    EXPECT_EQ(toHex(reinterpret_cast<const unsigned char*>(out.data()), out.size()),
              toHex(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size()))
        << c.text;
  }
  unsigned char out[4];
  EXPECT_EQ(base64Decode(nullptr, 4, out), 0u);
  EXPECT_EQ(base64Decode("QUJD", 0, out), 0u);
}

TEST(ProductConfigKey, IsTheConfiguredKey) {
  const std::string key = configuredKey();
  ASSERT_EQ(key.size(), kAes256KeySize);
  EXPECT_EQ(productConfigKey(), key);
}

TEST(ProductConfigCipher, EndsTheTextAtThePlaintextOrItsFirstZero) {
  const std::string sixteen = "0123456789abcdef";
  EXPECT_EQ(decipherText(encipherName(sixteen)), sixteen);
  EXPECT_EQ(decipherText(encipherName(std::string("ab\0cd", 5))), "ab");
  EXPECT_EQ(decipherText(encipherName("")), "");
  EXPECT_EQ(decipherText(""), "");
  EXPECT_EQ(decipherText("not-base64-of-a-ciphertext"), "");
  EXPECT_EQ(decipherValue(u"\"x\"", true), u"") << "plain text does not decipher";
}

}  // namespace
}  // namespace vindral
