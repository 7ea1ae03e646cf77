// Where the suite is installed, and the build identity and version of that installation.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/registry.h"

namespace vindral {

/// Product sub-folder of an installation folder named by the registry or found by the launcher.
inline constexpr std::u16string_view kProductSubfolder = u"ostrel6";

/// What the search for the installation root looks at.
struct InstallSources {
  std::u16string executablePath;    ///< the host executable's full path; empty when unknown
  platform::RegistryHive userHive;  ///< the interactive user's
  platform::RegistryHive machineHive;
  /// The file version text of an executable ("1.2.3.4"); empty when it has none.
  std::function<std::u16string(std::u16string_view)> fileVersion;
};

/// The process's own: its executable, the interactive user's hive and the machine's, getFileVersion.
InstallSources processInstallSources();

/// The installation root, without a trailing separator, or empty when none is found:
///  1. the executable's folder when the marker library "qel" lies in it;
///  2. the registry's InstallRoot of the product key, else LocationRoot of the uninstall key (each in the
///     user's hive, else the machine's), with the product sub-folder appended, when it exists;
///  3. for the launcher executable "qellaunch" with a file version, the folder
///     executable folder / version / product sub-folder, when it exists.
std::u16string findInstallRoot(const InstallSources& sources);

/// findInstallRoot over the process's own sources; searched anew at every call.
std::u16string getInstallRoot();

/// `folder` followed by each part, joined with the platform's separator.
std::u16string joinPath(std::u16string_view folder, std::initializer_list<std::u16string_view> parts);

/// The executable's folder: `executablePath` up to its last separator (the whole path when it has none).
std::u16string executableFolder(std::u16string_view executablePath);

/// The file version of the file at `path` as "%d.%d.%d.%d"; empty when it has none.
std::u16string getFileVersion(std::u16string_view path);

/// The installation's cfgs/setup.cfg; empty for an empty root, so that nothing is read outside an
/// installation.
std::u16string setupConfigPath(std::u16string_view installRoot);

/// BuildId of section Info of setup.cfg (cut to 259 units); empty when missing.
std::u16string readSetupBuildId(std::u16string_view installRoot);
/// MajorVersion, FirstVersion, SecondVersion and Version of section Version, as "%u.%u.%u.%u" (0 for each
/// one missing).
std::u16string readSetupVersion(std::u16string_view installRoot);

/// Both of the process's installation, read at the first call and kept for the life of the process.
/// Thread-safe; may throw std::bad_alloc, and a later call then tries again.
const std::u16string& getSetupBuildId();
const std::u16string& getSetupVersion();

}  // namespace vindral
