// The installed suite's product configuration: named settings "section/key" from the installation's oem.ini
// (a customisation file, honoured or not) and product.dat. Outside the plainly read sections, key names and
// values stand enciphered in both files (AES-256 ECB, PKCS#7, base64 with '+' '/' '=' written '_' '-' '.').
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

/// One answer per name for the life of the object; an empty answer means missing, unreadable or
/// undecipherable. Thread-safe: concurrent questions are served one at a time.
class ZProductConfig {
 public:
  /// What the object reads, given to it at creation.
  struct Sources {
    std::u16string installRoot;  ///< empty when none was found: then no file is read
    /// The registry value "disablecustomconfigure" of the product key, when it is a string.
    std::function<std::optional<std::u16string>()> customConfigureSwitch;
    std::function<std::u16string()> setupBuildId;
    std::function<std::u16string()> setupVersion;
  };

  /// The process's object, made at the first call over the process's installation and kept until the
  /// process ends. Thread-safe; throws std::bad_alloc when it cannot be made, and a later call tries again.
  static ZProductConfig& instance();
  /// An object over `sources`, with oem.ini's acceptance decided. May throw std::bad_alloc.
  static std::unique_ptr<ZProductConfig> create(const Sources& sources);

  virtual ~ZProductConfig();
  ZProductConfig(const ZProductConfig&) = delete;
  ZProductConfig& operator=(const ZProductConfig&) = delete;

  /// The answer for `name`, looked up at its first question and cached as asked (letter case matters).
  /// Empty, and not cached, when memory runs out.
  std::u16string getValue(std::u16string_view name) noexcept;
  /// Whether getValue(name) is "true" in any letter case.
  bool getBool(std::u16string_view name) noexcept;
  /// getBool("Support/" + key) on instance(); false when the object cannot be made.
  static bool getSupportFlag(std::u16string_view key) noexcept;

  /// The file lookup of `key` in `section`: true when `value` (if found) is enciphered, false when read in
  /// plain; `fromOemIni` tells where an enciphered value came from.
  bool readValue(std::u16string_view section, std::u16string_view key, std::u16string& value,
                 bool& fromOemIni) const;

  /// Whether oem.ini is left unread.
  bool ignoresOemIni() const { return m_ignoreOemIni; }

  /// The trailer test of oem.ini: true (ignore it) unless its last 513 bytes are ';' and 512 upper-case
  /// hexadecimal digits; false when the file cannot be opened.
  static bool oemTrailerRefuses(std::u16string_view path);

 private:
  explicit ZProductConfig(std::u16string_view installRoot);
  void decideOemIni(const Sources& sources);
  std::u16string lookUp(std::u16string_view name) const;

  std::u16string m_oemIniPath;
  std::u16string m_productDatPath;
  std::map<std::u16string, std::u16string> m_cache;
  bool m_ignoreOemIni = false;
  std::mutex m_mutex;
};

namespace vindral {

/// getBool(name) on ZProductConfig::instance(); false when the object cannot be made.
bool getProductConfigBool(std::u16string_view name) noexcept;

/// The sources of the process's own installation.
ZProductConfig::Sources processProductConfigSources();

/// The 32-byte key of every enciphered name and value, rebuilt from its stored form at the first call.
const std::string& productConfigKey();

/// The enciphered form of a key name (UTF-8 in, substituted base64 out).
std::string encipherName(std::string_view text);
/// The plaintext of an enciphered text, up to its first zero byte; empty when it does not decipher.
std::string decipherText(std::string_view text);
/// decipherText over UTF-16, without one pair of outer double quotes when `stripQuotes`.
std::u16string decipherValue(std::u16string_view value, bool stripQuotes);

/// Decimal conversion with leading blanks and a sign, digits up to the first other character; nothing
/// without digits or outside the 32-bit signed range.
std::optional<int32_t> parseDecimal(std::u16string_view text);

}  // namespace vindral
