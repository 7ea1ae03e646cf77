// The product configuration over any oem.ini and product.dat: every name that the files hold, enciphered or
// plain, and the names that decide whether oem.ini is honoured, are asked for; the cipher's own readers get
// the raw bytes too.
//
// Input: one byte of options (oem.ini missing, its trailer added, the registry's switch), then oem.ini's
// bytes, a zero byte, and product.dat's bytes.
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "platform/posix/ini.h"
#include "platform/text.h"
#include "productenv/ProductConfig.h"

namespace {

using vindral::fuzz::check;
namespace posix = vindral::platform::posix;

constexpr size_t kLongestValue = 2047;

/// strtoll's reading of the same text, as an independent reference of parseDecimal.
std::optional<int32_t> referenceDecimal(const std::string& text) {
  size_t at = text.find_first_not_of(" \t\n\v\f\r");
  if (at == std::string::npos) return std::nullopt;
  size_t digits = at;
  if (text[digits] == '+' || text[digits] == '-') ++digits;
  if (digits >= text.size() || text[digits] < '0' || text[digits] > '9') return std::nullopt;
  size_t end = digits;
  while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
  // Leading zeros do not count towards the range.
  std::string number = text.substr(at, end - at);
  errno = 0;
  const long long value = std::strtoll(number.c_str(), nullptr, 10);
  if (errno == ERANGE || value > INT32_MAX || value < INT32_MIN) return std::nullopt;
  return static_cast<int32_t>(value);
}

void checkCipher(std::string_view raw) {
  // Whatever the text, deciphering answers (empty when it does not decipher).
  (void)vindral::decipherText(raw);
  const std::string plain(raw);
  const std::string back = vindral::decipherText(vindral::encipherName(plain));
  check(back == plain.substr(0, plain.find('\0')), "an enciphered text deciphers to itself");
  const std::u16string text = vindral::platform::utf8ToUtf16(raw.substr(0, 64));
  check(vindral::parseDecimal(text) == referenceDecimal(std::string(raw.substr(0, 64))) ||
            vindral::platform::utf16ToUtf8(text) != raw.substr(0, 64),
        "a decimal number reads as strtoll reads it");
}

/// Every name of a file: section/key as written, and section/deciphered key.
void addNames(std::string_view bytes, std::vector<std::u16string>& names) {
  for (const posix::IniSection& section : posix::parseIni(posix::decodeProfileBytes(bytes)))
    for (const posix::IniEntry& entry : section.entries) {
      names.push_back(section.name + u'/' + entry.key);
      const std::string deciphered = vindral::decipherText(vindral::platform::utf16ToUtf8(entry.key));
      if (!deciphered.empty())
        names.push_back(section.name + u'/' + vindral::platform::utf8ToUtf16(deciphered));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  if (size == 0) return 0;
  const uint8_t options = bytes[0];
  const std::string_view input(reinterpret_cast<const char*>(bytes + 1), size - 1);
  checkCipher(input);

  const size_t zero = input.find('\0');
  std::string oemIni(input.substr(0, zero));
  const std::string_view productDat =
      zero == std::string_view::npos ? std::string_view() : input.substr(zero + 1);
  if (options & 2) oemIni += ';' + std::string(512, 'F');

  const std::filesystem::path root = vindral::fuzz::scratchFolder() / "install";
  std::filesystem::remove_all(root);
  if ((options & 1) == 0 && !vindral::fuzz::writeScratch("install/cfgs/oem.ini", oemIni))
    return vindral::fuzz::kSkipped;
  if (!vindral::fuzz::writeScratch("install/cfgs/product.dat", productDat)) return vindral::fuzz::kSkipped;

  std::optional<std::u16string> registrySwitch =
      (options & 4) ? std::optional<std::u16string>(u"B-100") : std::nullopt;
  const auto config = ZProductConfig::create({vindral::fuzz::wide(root), [&] { return registrySwitch; },
                                              [] { return std::u16string(u"B-100"); },
                                              [] { return std::u16string(u"6.0.1.2"); }});

  std::vector<std::u16string> names = {u"Product/VersionID",
                                       u"Support/TarvoPlusVersion",
                                       u"Support/EducationVersion",
                                       u"feature/Scan",
                                       u"NoSlash",
                                       u"/"};
  addNames(oemIni, names);
  addNames(productDat, names);
  for (const std::u16string& name : names) {
    const std::u16string value = config->getValue(name);
    check(value.size() <= kLongestValue, "no value is longer than the files' values are cut to");
    check(config->getValue(name) == value, "a name keeps its first answer");
    (void)config->getBool(name);
  }
  return 0;
}
