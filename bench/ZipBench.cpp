// The deflate compressor beside zlib's at the same level on the same 2 MB inputs: throughput, compressed size
// and the allocations made while compressing (ours must make none).
#include <zlib.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "Allocations.h"
#include "tests/ziparchive/SampleData.h"
#include "ziparchive/Deflate.h"

namespace {

constexpr size_t kSampleBytes = size_t{2} * 1024 * 1024;
enum Sample : int { kLogText = 0, kMostlyZero = 1 };

// Both inputs are built on the first call, whichever is asked for, and live until the program
// exits, so references to them stay valid. The benchmarks call this before their loops, which
// keeps the building out of the timings.
const std::string& sample(int which) {
  static const std::string text = vindral::test::logLikeText(kSampleBytes);
  static const std::string zero = vindral::test::mostlyZero(kSampleBytes);
  return which == kLogText ? text : zero;
}

/// Reads from memory in the pieces the archive writer asks for; counts and drops the output.
class MemoryStreams final : public vindral::zip::DeflateStreams {
 public:
  // Holds only a reference, so the input must outlive this object.
  explicit MemoryStreams(const std::string& input) : m_input(input) {}
  // Returns what is left when less than count remains, then 0 at the end: with 100 bytes left, a
  // request for 4096 gives 100 and the next gives 0.
  size_t read(uint8_t* into, size_t count) override {
    const size_t n = std::min(count, m_input.size() - m_at);
    std::copy_n(m_input.data() + m_at, n, into);
    m_at += n;
    return n;
  }
  bool write(uint8_t* bytes, size_t count) override {
    // Makes the bytes count as used, so the compiler cannot drop the work that produced them.
    benchmark::DoNotOptimize(bytes);
    written += count;
    return true;
  }
  size_t written = 0;

 private:
  const std::string& m_input;
  size_t m_at = 0;
};

// Throughput is measured on uncompressed bytes over all iterations, while compressed and
// allocations describe a single run. A 2,097,152-byte input packed into 524,288 bytes reports a
// ratio of 4.
void report(benchmark::State& state, const std::string& input, size_t compressed, size_t allocations) {
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(input.size()));
  state.counters["compressed"] = static_cast<double>(compressed);
  state.counters["ratio"] = static_cast<double>(input.size()) / static_cast<double>(compressed);
  state.counters["allocs"] = static_cast<double>(allocations);
}

void oursDeflate(benchmark::State& state, int which) {
  const std::string& input = sample(which);
  // The state and the output buffer are made once and reused, so their allocations fall outside
  // both the timing and the count.
  const vindral::zip::DeflateStatePtr deflater = vindral::zip::createDeflateState();
  std::vector<uint8_t> output(vindral::zip::kDeflateOutputBytes);
  size_t compressed = 0;
  size_t allocations = 0;
  for (auto _ : state) {
    // A fresh object per iteration puts the read position and the written total back to 0.
    MemoryStreams streams(input);
    uint16_t flags = 0;
    uint64_t length = 0;
    const size_t before = g_allocations.load();
    if (vindral::zip::deflateEntry(*deflater, streams, output.data(), vindral::zip::kDeflateLevel, flags,
                                   length) != 0) {
      state.SkipWithError("compression failed");
      return;
    }
    // Overwritten each time, so the last iteration's count is reported, not a sum.
    allocations = g_allocations.load() - before;
    compressed = streams.written;
  }
  report(state, input, compressed, allocations);
}

// The baseline: zlib's raw deflate at the same level, with its default memory level, output in the same
// 16 KiB pieces.
void zlibDeflate(benchmark::State& state, int which) {
  const std::string& input = sample(which);
  z_stream stream{};
  // Negative window bits select raw deflate, without zlib's header and checksum. The compressor's
  // memory is set up here, before the loop.
  if (deflateInit2(&stream, vindral::zip::kDeflateLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) !=
      Z_OK) {
    state.SkipWithError("zlib init failed");
    return;
  }
  std::vector<uint8_t> output(vindral::zip::kDeflateOutputBytes);
  size_t compressed = 0;
  size_t allocations = 0;
  for (auto _ : state) {
    const size_t before = g_allocations.load();
    // Rewinds the stream but keeps its memory; without this, the second iteration would start on a
    // finished stream.
    deflateReset(&stream);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    stream.avail_in = static_cast<uInt>(input.size());
    size_t written = 0;
    int result = Z_OK;
    do {
      stream.next_out = output.data();
      stream.avail_out = static_cast<uInt>(output.size());
      // Z_FINISH returns Z_OK while output is still pending and Z_STREAM_END once all is written,
      // so the loop hands over an emptied buffer each round.
      result = deflate(&stream, Z_FINISH);
      // Counts what this round filled: a 16,384-byte buffer with 4,384 left adds 12,000.
      written += output.size() - stream.avail_out;
      benchmark::DoNotOptimize(output.data());
    } while (result == Z_OK);
    allocations = g_allocations.load() - before;
    compressed = written;
  }
  deflateEnd(&stream);
  report(state, input, compressed, allocations);
}

// The two compressors are registered in turn for each input, so their results stand next to each
// other.
BENCHMARK_CAPTURE(oursDeflate, logText, kLogText)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(zlibDeflate, logText, kLogText)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(oursDeflate, mostlyZero, kMostlyZero)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(zlibDeflate, mostlyZero, kMostlyZero)->Unit(benchmark::kMillisecond);

}  // namespace
