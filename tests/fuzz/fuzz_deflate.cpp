// The compressor at every level it offers, read back by zlib's raw inflater; and one zip entry of the same
// bytes, deflated or stored, with or without the cipher, read back by the tests' archive reader.
//
// Input: one byte of options (level, read size, how the entry is written), then the data.
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "log/ArchiveReader.h"
#include "ziparchive/Deflate.h"
#include "ziparchive/ZipArchive.h"

namespace {

using vindral::fuzz::check;
namespace zip = vindral::zip;

/// Hands the data on in reads of at most `readLimit` bytes and collects the stream.
class MemoryStreams final : public zip::DeflateStreams {
 public:
  MemoryStreams(std::string_view input, size_t readLimit) : m_input(input), m_readLimit(readLimit) {}

  size_t read(uint8_t* into, size_t count) override {
    const size_t n = std::min({count, m_readLimit, m_input.size() - m_at});
    std::memcpy(into, m_input.data() + m_at, n);
    m_at += n;
    return n;
  }
  bool write(uint8_t* bytes, size_t count) override {
    check(count <= zip::kDeflateOutputBytes, "no write is larger than the output buffer");
    output.append(reinterpret_cast<const char*>(bytes), count);
    return true;
  }

  std::string output;

 private:
  std::string_view m_input;
  size_t m_readLimit;
  size_t m_at = 0;
};

/// zlib's raw inflater over the whole stream, which must end exactly where the bytes end.
bool inflatesTo(const std::string& compressed, std::string_view expected) {
  z_stream stream{};
  if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return false;
  std::string out(expected.size() + 1, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
  stream.avail_in = static_cast<uInt>(compressed.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = inflate(&stream, Z_FINISH);
  const bool ended = result == Z_STREAM_END && stream.avail_in == 0;
  out.resize(stream.total_out);
  inflateEnd(&stream);
  return ended && out == expected;
}

void checkZipEntry(std::string_view data, bool stored, bool enciphered) {
  // A machine's full disk is no finding: without room to spare the writer is not tried.
  constexpr uintmax_t kRoom = uintmax_t{256} * 1048576;
  std::error_code error;
  if (std::filesystem::space(vindral::fuzz::scratchFolder(), error).available < kRoom || error) return;
  const auto source = vindral::fuzz::writeScratch("source.bin", data);
  if (!source) return;
  const auto archive = vindral::fuzz::scratchFolder() / "out.zip";
  const char* password = enciphered ? "fuzz-password" : nullptr;
  zip::ZipHandle* handle = zip::zipCreate(vindral::fuzz::wide(archive), password);
  check(handle != nullptr, "the archive is created");
  const std::u16string entry = stored ? u"entry.gz" : u"entry.txt";
  const std::u16string sourcePath = vindral::fuzz::wide(*source);
  check(zip::zipAddFile(handle, entry.c_str(), sourcePath.c_str()) == zip::kZipOk, "the entry is added");
  check(zip::zipClose(handle) == zip::kZipOk, "the archive is closed");
  const auto read =
      vindral::test::readArchiveEntry(archive, stored ? "entry.gz" : "entry.txt", enciphered ? password : "");
  check(read && *read == data, "the archive reader gives the entry's bytes back");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  if (size == 0) return 0;
  const uint8_t options = bytes[0];
  const std::string_view data(reinterpret_cast<const char*>(bytes + 1), size - 1);
  // Levels 1 to 8; reads of a few bytes up to whole buffers, so that the window fills in every way.
  const int level = options % 8 + 1;
  constexpr size_t kReadLimits[] = {1, 7, 4096, 65536};
  const size_t readLimit = kReadLimits[(options >> 3) % 4];

  static const zip::DeflateStatePtr state = zip::createDeflateState();
  check(state != nullptr, "a compressor state is made");
  MemoryStreams streams(data, readLimit);
  std::vector<uint8_t> output(zip::kDeflateOutputBytes);
  uint16_t flags = 0;
  uint64_t length = 0;
  check(zip::deflateEntry(*state, streams, output.data(), level, flags, length) == 0, "the data compresses");
  check(length == streams.output.size(), "the stream's length is the bytes written");
  check(inflatesTo(streams.output, data), "zlib inflates the stream to the data");

  // The writer is slower (files on each side): one input in four goes through it.
  if ((options >> 5) % 4 == 0) checkZipEntry(data, (options >> 7) != 0, (options & 1) != 0);
  return 0;
}
