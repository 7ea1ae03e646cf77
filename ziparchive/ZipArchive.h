// Writer of classic zip archives (no Zip64): files added stored or deflated, optionally under the
// traditional PKWARE encryption, and a central directory at the end. Ordinary zip tools read the result.
#pragma once

#include <cstdint>
#include <string_view>

namespace vindral::zip {

/// Result codes of the writer; 0 is success.
inline constexpr int kZipOk = 0;
inline constexpr int kZipBadArgument = 0x10000;   ///< null handle, null source path, empty entry name
inline constexpr int kZipNotArchive = 0x80000;    ///< the handle is of another kind
inline constexpr int kZipCannotOpen = 0x200;      ///< the source cannot be opened or described, or is too big
inline constexpr int kZipWriteFailed = 0x400;     ///< a write, the compressor, a read or the format's limits
inline constexpr int kZipPendingError = 0x40000;  ///< an earlier write failed on this archive
inline constexpr int kZipSizeChanged =
    0x4000000;  ///< an encrypted stored entry's size differs from announced

/// The kind of handle that zipCreate hands out.
inline constexpr int kArchiveHandleKind = 2;

class ZipWriter;

/// The caller's handle of an open archive.
struct ZipHandle {
  int kind;
  ZipWriter* writer;  ///< owned; released by zipClose
};

/// Creates (or empties) the archive file at `path`, kept from other openers, and returns its handle; null
/// when the file cannot be created or memory is short. `password` (zero-terminated, null or empty for none)
/// is copied; with one, every entry is encrypted.
ZipHandle* zipCreate(std::u16string_view path, const char* password);

/// Adds the file at `sourcePath` under `entryName` ('\' becomes '/'), deflated unless the name's extension
/// says it is compressed already. 0, or one of the codes above. The entry is complete in the file when this
/// returns 0. After a failed write every later call answers kZipPendingError.
int zipAddFile(ZipHandle* handle, const char16_t* entryName, const char16_t* sourcePath);

/// An entry's external attributes: a Unix mode in the high 16 bits (a regular file or folder that its owner
/// reads, and writes unless `readOnly`), and in the low 16 the system's attribute bits (`systemAttributes`,
/// 0 where there are none, with `readOnly` and `directory` added) that the format keeps: read-only 0x01,
/// hidden 0x02, system 0x04, folder 0x10, archive 0x20.
uint32_t externalAttributes(uint32_t systemAttributes, bool readOnly, bool directory);

/// Writes the central directory of the entries that were added successfully, closes the file and releases
/// the handle, which is invalid afterwards whatever the result. kZipWriteFailed when any write of this
/// archive failed (the entries completed before the failure stay readable).
int zipClose(ZipHandle* handle);

}  // namespace vindral::zip
