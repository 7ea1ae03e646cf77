// The installation-root search over a table of cases, in a temporary folder that holds app/ (with the marker
// library), registered/, located/, launch/6.1.2.3/ostrel6/ and launch/ostrel6/ (what an empty version would
// name). '@' in a hive's text stands for that folder.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ProductEnvTestSupport.h"
#include "productenv/InstallRoot.h"

namespace vindral::test {

const std::string kProductKey = "[Software\\Brantelo\\Deskra\\6.0\\Common]\n";
const std::string kUninstallKey =
    "[Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Brantelo Deskra]\n";

struct RootCase {
  const char* what;
  std::string folder;      // of the executable, below the temporary folder
  std::string executable;  // the program's name, without the system's suffix
  std::string userHive;    // hive files, where the system has them; none when both are empty
  std::string machineHive;
  std::string fileVersion;
  std::string expected;  // below the temporary folder; empty: no root
};

inline std::string withRoot(std::string text, const std::filesystem::path& root) {
  for (size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, root.string());
  return text;
}

template <size_t N>
void checkRootCases(const RootCase (&cases)[N]) {
  namespace fs = std::filesystem;
  TempDir dir;
  dir.write("app/" + moduleFile("qel"), "");
  for (const char* folder : {"registered", "located", "launch/6.1.2.3/ostrel6", "launch/ostrel6"})
    fs::create_directories(dir.path() / folder);
  for (const RootCase& c : cases) {
    InstallSources sources;
    sources.executablePath = (dir.path() / c.folder / executableFile(c.executable)).u16string();
    if (!c.userHive.empty() || !c.machineHive.empty()) {
      sources.userHive = writeHive(dir, "user.ini", withRoot(c.userHive, dir.path()));
      sources.machineHive = writeHive(dir, "machine.ini", withRoot(c.machineHive, dir.path()));
    }
    sources.fileVersion = [&](std::u16string_view) { return platform::utf8ToUtf16(c.fileVersion); };
    const std::u16string expected =
        c.expected.empty() ? u"" : (dir.path() / c.expected).make_preferred().u16string();
    EXPECT_EQ(findInstallRoot(sources), expected) << c.what;
  }
}

}  // namespace vindral::test
