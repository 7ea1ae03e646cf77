// Compression of one finished log into a password-protected archive: name.qlog → name.qlog.tmp (the log,
// moved aside) → name.qlogz.tmpz (the archive being written) → name.qlogz, then the moved log is deleted.
#pragma once

#include <string>
#include <string_view>

namespace vindral {

class QelLogPlace;

/// The archive password, rebuilt from its three stored pieces.
std::string buildArchivePassword();

/// Writes an archive with the one entry `entryName` holding `source`; false (with the zip result in `result`
/// when there is one) when the entry or closing the archive fails.
bool zipOneFile(std::u16string_view source, std::u16string_view entryName, std::u16string_view archive,
                const std::string& password, int& result);

/// Compresses the pending log at `path` into its archive and returns the archive's path; empty when the log
/// is not there, is still open in some process, or already has an archive. A failed compression is reported,
/// sets `failed` (when given) and leaves the log pending under its own name; a log that was merely busy or
/// absent does not set it.
std::u16string compressLog(const QelLogPlace& place, std::u16string_view path, bool* failed = nullptr);

}  // namespace vindral
