#include "productenv/ProductConfig.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <set>
#include <vector>

#include "platform/file.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "productenv/Aes.h"
#include "productenv/Base64.h"
#include "productenv/InstallRoot.h"
#include "productenv/Registry.h"

using namespace vindral;

namespace {

constexpr std::u16string_view kConfigFolder = u"cfgs";
constexpr std::u16string_view kOemIni = u"oem.ini";
constexpr std::u16string_view kProductDat = u"product.dat";
constexpr std::u16string_view kCustomConfigureValue = u"disablecustomconfigure";
constexpr size_t kValueCapacity = 2048;  // every value is cut to 2047 units

// The trailer of an honoured oem.ini: ';' and 512 upper-case hexadecimal digits at the very end.
constexpr size_t kTrailerDigits = 512;
constexpr char kTrailerMark = ';';
constexpr std::string_view kTrailerAlphabet = "0123456789ABCDEF";

// The base64 characters that an enciphered text writes otherwise.
constexpr char kPlain[] = {'+', '/', '='};
constexpr char kWritten[] = {'_', '-', '.'};

const std::set<std::u16string>& plainSections() {
  static const std::set<std::u16string> sections = {u"feature"};
  return sections;
}

std::string substitute(std::string text, const char (&from)[3], const char (&to)[3]) {
  for (char& c : text)
    for (size_t i = 0; i < 3; ++i)
      if (c == from[i]) {
        c = to[i];
        break;
      }
  return text;
}

std::u16string lowerCased(std::u16string_view text) {
  std::u16string lower(text);
  for (char16_t& c : lower) c = platform::lowerCaseUnit(c);
  return lower;
}

bool equalNoCase(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() && lowerCased(a) == lowerCased(b);
}

std::u16string encipheredKeyName(std::u16string_view key) {
  return platform::utf8ToUtf16(encipherName(platform::utf16ToUtf8(key)));
}

std::u16string readFrom(std::u16string_view path, std::u16string_view section, std::u16string_view key) {
  return platform::readProfileString(section, key, u"", kValueCapacity, path);
}

}  // namespace

namespace vindral {

// The key's stored form, written by the build (cmake/ProductConfigKey.cmake): byte i of the key is
// ((stored[i] ^ kKeyMask) - kKeyOffset - kKeyStep * i) mod 256.
extern const unsigned char kStoredProductConfigKey[kAes256KeySize];
constexpr unsigned kKeyMask = 0xA7;
constexpr unsigned kKeyOffset = 0x3D;
constexpr unsigned kKeyStep = 11;

const std::string& productConfigKey() {
  static const std::string key = [] {
    // Read through a volatile view, so that the compiler cannot fold the plain key into the binary.
    const volatile unsigned char* stored = kStoredProductConfigKey;
    std::string plain(kAes256KeySize, '\0');
    for (size_t i = 0; i < kAes256KeySize; ++i)
      plain[i] = static_cast<char>(((stored[i] ^ kKeyMask) - kKeyOffset - kKeyStep * i) & 0xFFu);
    return plain;
  }();
  return key;
}

std::string encipherName(std::string_view text) {
  const auto length = static_cast<int32_t>(text.size());
  std::vector<unsigned char> cipher(aesPaddedSize(length));
  aesEncryptPkcs7(reinterpret_cast<const unsigned char*>(productConfigKey().data()),
                  reinterpret_cast<const unsigned char*>(text.data()), cipher.data(), length);
  std::string encoded(base64EncodedSize(cipher.size()), '\0');
  encoded.resize(base64Encode(cipher.data(), cipher.size(), encoded.data()));
  return substitute(std::move(encoded), kPlain, kWritten);
}

std::string decipherText(std::string_view text) {
  if (text.empty()) return {};
  const std::string encoded = substitute(std::string(text), kWritten, kPlain);
  std::vector<unsigned char> cipher(encoded.size());
  const size_t decoded = base64Decode(encoded.data(), encoded.size(), cipher.data());
  if (decoded == 0) return {};
  std::vector<unsigned char> plain(decoded);
  int plainLength = 0;
  if (!aesDecryptPkcs7(reinterpret_cast<const unsigned char*>(productConfigKey().data()), cipher.data(),
                       plain.data(), static_cast<unsigned>(decoded), plainLength))
    return {};
  // The text ends at the plaintext's length, or at a zero byte before it.
  const auto* begin = plain.data();
  const auto* end = begin + plainLength;
  return std::string(reinterpret_cast<const char*>(begin),
                     static_cast<size_t>(std::find(begin, end, 0) - begin));
}

std::u16string decipherValue(std::u16string_view value, bool stripQuotes) {
  std::u16string text = platform::utf8ToUtf16(decipherText(platform::utf16ToUtf8(value)));
  if (stripQuotes && text.size() >= 2 && text.front() == u'"' && text.back() == u'"')
    text = text.substr(1, text.size() - 2);
  return text;
}

std::optional<int32_t> parseDecimal(std::u16string_view text) {
  size_t at = 0;
  while (at < text.size() && (text[at] == u' ' || (text[at] >= u'\t' && text[at] <= u'\r'))) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == u'+' || text[at] == u'-')) negative = text[at++] == u'-';
  int64_t number = 0;
  size_t digits = 0;
  for (; at < text.size() && text[at] >= u'0' && text[at] <= u'9'; ++at, ++digits) {
    number = number * 10 + (text[at] - u'0');
    if (number > int64_t{INT32_MAX} + 1) return std::nullopt;
  }
  if (digits == 0) return std::nullopt;
  if (negative) number = -number;
  if (number > INT32_MAX || number < INT32_MIN) return std::nullopt;
  return static_cast<int32_t>(number);
}

ZProductConfig::Sources processProductConfigSources() {
  return {getInstallRoot(),
          [] {
            return readRegistryString(platform::RegistryHive::currentUser(), kProductKey,
                                      kCustomConfigureValue, kRegistryTextCapacity);
          },
          [] { return getSetupBuildId(); }, [] { return getSetupVersion(); }};
}

bool getProductConfigBool(std::u16string_view name) noexcept {
  try {
    return ZProductConfig::instance().getBool(name);
  } catch (...) {
    return false;
  }
}

}  // namespace vindral

ZProductConfig::ZProductConfig(std::u16string_view installRoot) {
  // Without an installation there is nothing to read: no path is formed at the root of the file system.
  if (installRoot.empty()) return;
  m_oemIniPath = joinPath(installRoot, {kConfigFolder, kOemIni});
  m_productDatPath = joinPath(installRoot, {kConfigFolder, kProductDat});
}

ZProductConfig::~ZProductConfig() = default;

ZProductConfig& ZProductConfig::instance() {
  // Made once; never destroyed, so that callers late in the process's exit still find it.
  static ZProductConfig* const object = create(processProductConfigSources()).release();
  return *object;
}

std::unique_ptr<ZProductConfig> ZProductConfig::create(const Sources& sources) {
  std::unique_ptr<ZProductConfig> config(new ZProductConfig(sources.installRoot));
  config->decideOemIni(sources);
  return config;
}

void ZProductConfig::decideOemIni(const Sources& sources) {
  // These answers may themselves come from oem.ini, and stay cached whatever the decision.
  const std::u16string versionId = getValue(u"Product/VersionID");
  if (versionId.empty()) return;
  if (parseDecimal(versionId) != 1) return;
  if (getBool(u"Support/TarvoPlusVersion") || getBool(u"Support/EducationVersion")) return;
  if (const auto switchValue =
          sources.customConfigureSwitch ? sources.customConfigureSwitch() : std::nullopt) {
    if ((sources.setupBuildId && *switchValue == sources.setupBuildId()) ||
        (sources.setupVersion && *switchValue == sources.setupVersion())) {
      m_ignoreOemIni = true;
      return;
    }
  }
  m_ignoreOemIni = oemTrailerRefuses(m_oemIniPath);
}

bool ZProductConfig::oemTrailerRefuses(std::u16string_view path) {
  platform::File file = platform::File::openRead(path);
  if (!file) return false;
  const int64_t size = file.size();
  char trailer[kTrailerDigits + 1];
  if (size < static_cast<int64_t>(sizeof trailer)) return true;
  if (!file.seek(size - static_cast<int64_t>(sizeof trailer)) || !file.read(trailer, sizeof trailer))
    return true;
  if (trailer[0] != kTrailerMark) return true;
  return !std::all_of(trailer + 1, trailer + sizeof trailer,
                      [](char c) { return kTrailerAlphabet.find(c) != std::string_view::npos; });
}

std::u16string ZProductConfig::getValue(std::u16string_view name) noexcept {
  try {
    const std::lock_guard<std::mutex> lock(m_mutex);
    const std::u16string key(name);
    if (const auto found = m_cache.find(key); found != m_cache.end()) return found->second;
    std::u16string answer = lookUp(name);
    m_cache.emplace(key, answer);
    return answer;
  } catch (...) {
    return {};
  }
}

std::u16string ZProductConfig::lookUp(std::u16string_view name) const {
  const size_t slash = name.find(u'/');
  if (slash == std::u16string_view::npos) return {};
  std::u16string value;
  bool fromOemIni = false;
  const bool enciphered = readValue(name.substr(0, slash), name.substr(slash + 1), value, fromOemIni);
  if (value.empty()) return {};
  return enciphered ? decipherValue(value, fromOemIni) : value;
}

bool ZProductConfig::getBool(std::u16string_view name) noexcept {
  return equalNoCase(getValue(name), u"true");
}

bool ZProductConfig::getSupportFlag(std::u16string_view key) noexcept {
  try {
    return instance().getBool(std::u16string(u"Support/") + std::u16string(key));
  } catch (...) {
    return false;
  }
}

bool ZProductConfig::readValue(std::u16string_view section, std::u16string_view key, std::u16string& value,
                               bool& fromOemIni) const {
  const std::u16string given = encipheredKeyName(key);
  const std::u16string lower = encipheredKeyName(lowerCased(key));
  if (!m_oemIniPath.empty() && !m_ignoreOemIni) {
    if (!section.empty() && plainSections().count(std::u16string(section))) {
      value = readFrom(m_oemIniPath, section, key);
      return false;
    }
    value = readFrom(m_oemIniPath, section, lower);
    if (value.empty()) value = readFrom(m_oemIniPath, section, given);
    fromOemIni = true;
  }
  if (value.empty() && !m_productDatPath.empty()) {
    value = readFrom(m_productDatPath, section, given);
    fromOemIni = false;
  }
  return true;
}
