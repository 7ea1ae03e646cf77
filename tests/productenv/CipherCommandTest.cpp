#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "CipherTestSupport.h"
#include "productenv/ProductConfig.h"
#include "support/TestSupport.h"

namespace vindral {
namespace {

using test::configuredKey;
using test::toHex;

// What an outside cipher makes of a value under the configured key, read back, and the same text enciphered
// here; the outside command writes standard base64, which the configuration files store substituted.
TEST(ProductConfigCipher, MatchesTheOutsideCommandLineCipher) {
  test::TempDir dir;
  const std::string plain =
      "C:\\Program Files\\Deskra \xC3\xA9t\xC3\xA9 42";  // 32 bytes: three blocks with the padding
  const auto input = dir.write("plain.txt", plain);
  const auto output = dir.path() / "cipher.txt";
  const std::string key = configuredKey();
  const std::string command = "openssl enc -aes-256-ecb -nosalt -a -A -K " +
                              toHex(reinterpret_cast<const unsigned char*>(key.data()), key.size()) +
                              " -in '" + input.string() + "' -out '" + output.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream in(output);
  std::string standard;
  std::getline(in, standard);
  ASSERT_EQ(standard.size(), 64u);

  std::string substituted = standard;
  for (char& c : substituted) c = c == '+' ? '_' : c == '/' ? '-' : c == '=' ? '.' : c;
  EXPECT_EQ(decipherText(substituted), plain);
  EXPECT_EQ(encipherName(plain), substituted);
}

}  // namespace
}  // namespace vindral
