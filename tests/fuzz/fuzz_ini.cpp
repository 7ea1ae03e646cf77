// INI files of any bytes, in both encodings: every section and key that the reader finds is asked for again
// through the profile functions, whose answers must agree with the parsed text.
//
// Input: the file's bytes; a first byte 0xFF 0xFE makes it UTF-16LE.
#include <string>

#include "FuzzSupport.h"
#include "platform/posix/ini.h"
#include "platform/profile.h"

namespace {

using vindral::fuzz::check;
namespace posix = vindral::platform::posix;

bool isBlank(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\v' || c == u'\f';
}

bool trimmed(const std::u16string& name) {
  return name.empty() || (!isBlank(name.front()) && !isBlank(name.back()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(bytes), size);
  const std::vector<posix::IniSection> sections = posix::parseIni(posix::decodeProfileBytes(text));
  check(!sections.empty() && sections.front().name.empty(), "the first section is the one before any header");

  const auto written = vindral::fuzz::writeScratch("profile.ini", text);
  if (!written) return vindral::fuzz::kSkipped;
  const std::u16string path = vindral::fuzz::wide(*written);
  // The profile functions read the file anew at every call: a few questions per input keep the run fast.
  size_t questions = 0;
  for (const posix::IniSection& section : sections) {
    check(trimmed(section.name), "a section name is trimmed");
    // Only the first section of a name is read.
    if (posix::findIniSection(sections, section.name) != &section) continue;
    for (const posix::IniEntry& entry : section.entries) {
      check(trimmed(entry.key), "a key is trimmed");
      const std::u16string* found = posix::findIniValue(sections, section.name, entry.key);
      check(found != nullptr, "a key that was read is found");
      if (++questions > 8) continue;
      const size_t capacity = entry.value.size() / 2 + 1;
      check(vindral::platform::readProfileString(section.name, entry.key, u"fallback", capacity, path) ==
                found->substr(0, capacity - 1),
            "the profile reader answers the first such key, cut to its capacity");
      (void)vindral::platform::readProfileInt(section.name, entry.key, 7, path);
    }
  }
  constexpr std::u16string_view kMissing = u"\x1F no such section";
  check(posix::findIniSection(sections, kMissing) != nullptr ||
            vindral::platform::readProfileString(kMissing, u"k", u"fallback", 4, path) == u"fal",
        "a missing section gives the fallback, cut to its capacity");
  return 0;
}
