#include "log/LogCompress.h"

#include "log/LogPlace.h"
#include "log/LogReports.h"
#include "platform/filesystem.h"
#include "platform/shared_file.h"
#include "ziparchive/ZipArchive.h"

namespace vindral {

extern const unsigned char kStoredPasswordPieces[3][7];

namespace {
constexpr unsigned char kPasswordMask = 0x3C;
constexpr size_t kPieceLengths[3] = {4, 4, 7};
}  // namespace

std::string buildArchivePassword() {
  // Read through a volatile view, so that the compiler cannot fold the plain password into the binary.
  std::string pieces[3];
  for (size_t piece = 0; piece < 3; ++piece) {
    const volatile unsigned char* stored = kStoredPasswordPieces[piece];
    for (size_t i = 0; i < kPieceLengths[piece]; ++i)
      pieces[piece] += static_cast<char>(stored[i] ^ kPasswordMask);
  }
  return pieces[0] + pieces[1] + pieces[2];
}

bool zipOneFile(std::u16string_view source, std::u16string_view entryName, std::u16string_view archive,
                const std::string& password, int& result) {
  if (source.empty() || archive.empty() || platform::pathKind(source) != platform::PathKind::File)
    return false;
  zip::ZipHandle* handle = zip::zipCreate(archive, password.c_str());
  if (!handle) return false;
  const std::u16string entry(entryName);
  const std::u16string sourcePath(source);
  result = zip::zipAddFile(handle, entry.c_str(), sourcePath.c_str());
  // A close that fails leaves a truncated archive: that is no success either.
  const int closed = zip::zipClose(handle);
  if (result == zip::kZipOk) result = closed;
  return result == zip::kZipOk;
}

std::u16string compressLog(const QelLogPlace& place, std::u16string_view path, bool* failed) {
  if (path.size() <= 4 || logFileClass(path) != QelLogFile_Pending) return {};
  const size_t extension = path.rfind(u".qlog");
  const std::u16string log(path);
  const std::u16string temporary = log + u".tmp";
  const std::u16string entryName = fileStem(path);
  std::u16string archive = log.substr(0, extension) + u".qlogz";
  const std::u16string temporaryArchive = archive + u".tmpz";
  using platform::PathKind;
  if (platform::pathKind(log) != PathKind::File || platform::pathKind(archive) == PathKind::File ||
      platform::pathKind(temporaryArchive) == PathKind::File)
    return {};
  {
    // A log that any process still has open cannot be had exclusively. One that vanished meanwhile stays
    // gone: the probe creates nothing.
    const platform::SharedFile probe = platform::SharedFile::open(log, platform::FileSharing::Exclusive,
                                                                  platform::FileCreation::OpenExisting);
    if (!probe) return {};
  }
  if (!platform::moveFile(log, temporary) || platform::pathKind(temporary) != PathKind::File) return {};

  int result = zip::kZipOk;
  if (zipOneFile(temporary, entryName, temporaryArchive, buildArchivePassword(), result) &&
      platform::moveFile(temporaryArchive, archive)) {
    static_cast<void>(platform::deleteFile(temporary));  // silent: a left copy goes at the next rescan
    return archive;
  }
  // The log keeps its records: it gets its name back and stays pending; only the archive goes.
  if (failed) *failed = true;
  // silent: a report that cannot be sent is lost; what cannot be undone here the next rescan mends
  static_cast<void>(reportError(place, entryName, kReportCompressionFailed, result));
  static_cast<void>(platform::deleteFile(temporaryArchive));
  static_cast<void>(platform::moveFile(temporary, log));
  return {};
}

}  // namespace vindral
