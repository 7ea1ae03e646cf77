// Deflate compressor (RFC 1951) for the data of zip entries: stored, fixed-code and dynamic-code blocks, LZ77
// over a 32 KiB window with lazy matching.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace vindral::zip {

/// Result of deflateEntry when an internal check failed or the output could not be written.
inline constexpr uint32_t kDeflateError = 0x5000000;
/// The level every zip entry is compressed at: the largest the format's flags call "maximum".
inline constexpr int kDeflateLevel = 8;
/// Size of the output buffer that deflateEntry borrows.
inline constexpr size_t kDeflateOutputBytes = 16384;
/// Bits of the general-purpose flags of a deflated entry that say how hard it was compressed.
inline constexpr uint16_t kFlagMaximumCompression = 0x2;
inline constexpr uint16_t kFlagFastCompression = 0x4;

/// Where an entry's bytes come from and where its compressed stream goes.
class DeflateStreams {
 public:
  /// Up to `count` next input bytes into `into`: the count read, 0 at the end of the input. A failed read
  /// answers 0 as well; telling it from the end is the implementer's business.
  virtual size_t read(uint8_t* into, size_t count) = 0;
  /// Sends `count` compressed bytes on; true only when all of them went. The bytes are the compressor's
  /// scratch and may be changed in place (enciphered, for instance).
  virtual bool write(uint8_t* bytes, size_t count) = 0;

 protected:
  ~DeflateStreams() = default;
};

/// The compressor's tables and buffers: made once (about 300 KiB) and reused for entry after entry. One
/// thread at a time.
class DeflateState;
struct DeflateStateDeleter {
  void operator()(DeflateState* state) const noexcept;
};
using DeflateStatePtr = std::unique_ptr<DeflateState, DeflateStateDeleter>;

/// A new state; null when memory is short.
DeflateStatePtr createDeflateState() noexcept;

/// Compresses everything `streams` yields into one complete deflate stream, handed to `streams.write` in
/// pieces of at most kDeflateOutputBytes built in `output` (which must hold that many). Sets the
/// compression bits of `flags` for `level` (1 to 8). Allocates nothing. `compressedLength` gets the
/// stream's length. Returns 0, or kDeflateError when a check failed or a write did not go through
/// (deflateErrorMessage says which); the stream is then unusable.
uint32_t deflateEntry(DeflateState& state, DeflateStreams& streams, uint8_t* output, int level,
                      uint16_t& flags, uint64_t& compressedLength);

/// What went wrong in the last deflateEntry; null when nothing did.
const char* deflateErrorMessage(const DeflateState& state);

}  // namespace vindral::zip
