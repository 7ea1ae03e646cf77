// The log header block: 560 bytes that outside diagnostic tools find through a named mapping and read to
// locate the record pool and the log region being written. Layout (little-endian, no gaps):
//   0  "QL20"             4  block size (560)       12 pool region address     20 pool region size
//   28 log region address 36 log region size        44 log file path, UTF-16LE, 257 units, no terminator
//   558 CR LF
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/shared_file.h"

namespace vindral {

class QelLogHeaderBlock {
 public:
  static constexpr size_t kSize = 560;
  static constexpr size_t kMagicOffset = 0;
  static constexpr size_t kSizeOffset = 4;
  static constexpr size_t kPoolAddressOffset = 12;
  static constexpr size_t kPoolSizeOffset = 20;
  static constexpr size_t kRegionAddressOffset = 28;
  static constexpr size_t kRegionSizeOffset = 36;
  static constexpr size_t kPathOffset = 44;
  static constexpr size_t kPathUnits = 257;
  static constexpr size_t kLineEndOffset = 558;

  /// Zeroes the block and writes its fixed fields and the record pool's region.
  QelLogHeaderBlock(const void* poolAddress, uint64_t poolSize);

  /// The current log region (a memory ring or a mapped log file), or null and 0 when none is open.
  void setRegion(const void* address, uint64_t size);
  /// The path of the log file being written; cut to the field, the rest of the field zeroed.
  void setPath(std::u16string_view path);
  /// The path field up to its first zero unit.
  std::u16string path() const;

  /// The raw bytes, as outside tools see them. Writers of this object hold no lock that readers here share,
  /// so look at them only while no appender runs.
  const unsigned char* bytes() const { return m_bytes.data(); }

 private:
  void put64(size_t offset, uint64_t value);
  // Writes come from the writer thread and reads from the cleaner thread of this process; the lock keeps
  // them whole. Outside tools read without it.
  mutable std::mutex m_mutex;
  alignas(8) std::array<unsigned char, kSize> m_bytes{};
};

/// Publishes the header block's address to other processes: 8 bytes, little-endian, in named memory called
/// "qellog_<pid>", or that name followed by "_0" to "_7" when a live owner in this process holds it already.
/// The returned object owns the name until it is closed; it is empty when no name could be had, which leaves
/// logging unaffected.
platform::NamedMemory publishHeaderAddress(const QelLogHeaderBlock& header, uint32_t processId);

/// The names publishHeaderAddress tries, in order.
std::string headerMappingName(uint32_t processId, int suffix);

}  // namespace vindral
