#include "productenv/InstallRoot.h"

#include <array>
#include <cstdio>

#include "platform/module.h"
#include "platform/path.h"
#include "platform/profile.h"
#include "platform/system.h"
#include "platform/text.h"
#include "productenv/Registry.h"

namespace vindral {

namespace {

constexpr std::u16string_view kMarkerModule = u"qel";
constexpr std::u16string_view kLauncher = u"qellaunch";
constexpr std::u16string_view kInstallRootValue = u"InstallRoot";
constexpr std::u16string_view kLocationRootValue = u"LocationRoot";
constexpr std::u16string_view kConfigFolder = u"cfgs";
constexpr std::u16string_view kSetupFile = u"setup.cfg";
constexpr size_t kSetupTextCapacity = 260;

// The position of the last separator, or npos.
size_t lastSeparator(std::u16string_view path) {
  for (size_t i = path.size(); i-- > 0;)
    if (platform::isSeparator(path[i])) return i;
  return std::u16string_view::npos;
}

std::u16string asciiToWide(const char* text) {
  std::u16string wide;
  for (; *text; ++text) wide.push_back(static_cast<char16_t>(*text));
  return wide;
}

}  // namespace

std::u16string joinPath(std::u16string_view folder, std::initializer_list<std::u16string_view> parts) {
  std::u16string path(folder);
  for (const std::u16string_view part : parts) {
    path.push_back(platform::preferredSeparator());
    path += part;
  }
  return path;
}

std::u16string executableFolder(std::u16string_view executablePath) {
  const size_t separator = lastSeparator(executablePath);
  return std::u16string(separator == std::u16string_view::npos ? executablePath
                                                               : executablePath.substr(0, separator));
}

std::u16string getFileVersion(std::u16string_view path) {
  const auto parts = platform::fileVersion(path);
  if (!parts) return {};
  char text[64];
  std::snprintf(text, sizeof text, "%d.%d.%d.%d", (*parts)[0], (*parts)[1], (*parts)[2], (*parts)[3]);
  return asciiToWide(text);
}

InstallSources processInstallSources() {
  return {platform::executablePath(), interactiveUserHive(), platform::RegistryHive::localMachine(),
          getFileVersion};
}

std::u16string findInstallRoot(const InstallSources& sources) {
  // Without the executable's own folder nothing is looked for beside it: a bare name would be found at the
  // root of the file system, where anyone may have put it.
  std::u16string folder =
      sources.executablePath.empty() ? std::u16string() : executableFolder(sources.executablePath);
  if (!folder.empty() && platform::pathExists(joinPath(folder, {platform::moduleFileName(kMarkerModule)})))
    return folder;

  std::u16string root =
      readUserThenMachineValue(sources.userHive, sources.machineHive, kProductKey, kInstallRootValue);
  if (root.empty() || !platform::pathExists(root))
    root = readUserThenMachineValue(sources.userHive, sources.machineHive, kUninstallKey, kLocationRootValue);
  if (!root.empty() && platform::pathExists(root)) return joinPath(root, {kProductSubfolder});

  const size_t separator = lastSeparator(sources.executablePath);
  const std::u16string_view fileName =
      separator == std::u16string_view::npos
          ? std::u16string_view(sources.executablePath)
          : std::u16string_view(sources.executablePath).substr(separator + 1);
  if (!folder.empty() && fileName == platform::executableFileName(kLauncher) && sources.fileVersion) {
    const std::u16string version = sources.fileVersion(sources.executablePath);
    if (!version.empty()) {
      std::u16string candidate = joinPath(folder, {version, kProductSubfolder});
      if (platform::pathExists(candidate)) return candidate;
    }
  }
  return {};
}

std::u16string getInstallRoot() {
  return findInstallRoot(processInstallSources());
}

std::u16string setupConfigPath(std::u16string_view installRoot) {
  return installRoot.empty() ? std::u16string() : joinPath(installRoot, {kConfigFolder, kSetupFile});
}

std::u16string readSetupBuildId(std::u16string_view installRoot) {
  const std::u16string path = setupConfigPath(installRoot);
  if (path.empty()) return {};
  return platform::readProfileString(u"Info", u"BuildId", u"", kSetupTextCapacity, path);
}

std::u16string readSetupVersion(std::u16string_view installRoot) {
  const std::u16string path = setupConfigPath(installRoot);
  std::array<uint32_t, 4> parts{};
  if (!path.empty()) {
    const std::u16string_view keys[] = {u"MajorVersion", u"FirstVersion", u"SecondVersion", u"Version"};
    for (size_t i = 0; i < parts.size(); ++i)
      parts[i] = platform::readProfileInt(u"Version", keys[i], 0, path);
  }
  char text[64];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", parts[0], parts[1], parts[2], parts[3]);
  return asciiToWide(text);
}

const std::u16string& getSetupBuildId() {
  static const std::u16string buildId = readSetupBuildId(getInstallRoot());
  return buildId;
}

const std::u16string& getSetupVersion() {
  static const std::u16string version = readSetupVersion(getInstallRoot());
  return version;
}

}  // namespace vindral
