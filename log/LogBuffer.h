// The record pool: fixed-size blocks that log records are built in, so that a logging thread allocates
// nothing while blocks are free and a tool reading the process's memory finds records not yet written out.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/memory.h"

namespace vindral {

/// A moment after which a lock is no longer waited for; none: waited for as long as it takes.
using LockDeadline = std::optional<std::chrono::steady_clock::time_point>;

/// Takes `lock`'s mutex, trying until `deadline`; false when it could not be had by then. For the end of the
/// process, where a thread that held it may have been ended without giving it back.
bool lockBefore(std::unique_lock<std::mutex>& lock, const LockDeadline& deadline) noexcept;

/// Blocks of `blockSize` bytes: `blockCount` of them in one contiguous region, then up to kMaxExtraBlocks
/// from the heap. Thread-safe; its mutex is taken only inside the member functions and never around another
/// lock. Every free block is all zeros: blocks are zeroed when they are released (by their holder, who alone
/// has them then), so handing one out writes nothing into it. A block handed out is listed as used at once,
/// and the drainer of the used list may look at its state byte while its holder writes it.
class QelLogBuffer {
 public:
  static constexpr size_t kDefaultBlockCount = 100;
  static constexpr size_t kDefaultBlockSize = 2048;
  static constexpr size_t kMaxExtraBlocks = 1000;

  QelLogBuffer(size_t blockCount = kDefaultBlockCount, size_t blockSize = kDefaultBlockSize);
  ~QelLogBuffer();
  QelLogBuffer(const QelLogBuffer&) = delete;
  QelLogBuffer& operator=(const QelLogBuffer&) = delete;

  /// A zeroed block, listed as used: the region's lowest free one first, then a new heap block; null when
  /// the region is exhausted and so are the extra blocks (or the heap). Never throws.
  unsigned char* getBlock() noexcept;
  /// Zeroes the block and makes it free again; with `clearUsed` the used list is emptied too (for callers
  /// that release their block themselves and never drain the used list). Null is ignored. The caller must be
  /// the block's only holder: it is no longer in the used list, or nobody drains that list.
  void releaseBlock(unsigned char* block, bool clearUsed) noexcept;
  /// releaseBlock for every non-null block of `blocks[from, to)`, with one lock; the entries become null.
  /// When the lock cannot be had by `deadline`, the blocks stay out of the pool (for the end of the process)
  /// and their entries become null all the same.
  void releaseBlocks(std::vector<unsigned char*>& blocks, size_t from, size_t to,
                     const LockDeadline& deadline = std::nullopt) noexcept;
  /// Hands the used blocks, in the order they were handed out, to `blocks` (which must be empty) and takes
  /// its storage as the new used list. Nothing happens while no block is used. False, with nothing taken,
  /// when the lock cannot be had by `deadline`.
  bool takeUsed(std::vector<unsigned char*>& blocks, const LockDeadline& deadline = std::nullopt) noexcept;

  const unsigned char* regionAddress() const { return m_region.data(); }
  size_t regionSize() const { return m_blockCount * m_blockSize; }
  size_t blockSize() const { return m_blockSize; }
  /// The region's blocks plus the extra blocks allocated so far.
  size_t totalBlocks() const;
  /// Room every holder of a used list should reserve, so that no list grows while logging.
  size_t listCapacity() const { return m_blockCount + kMaxExtraBlocks; }
  /// The blocks listed as used now, without taking the lock (a hint: it may change at once).
  size_t usedCount() const noexcept { return m_usedCount.load(std::memory_order_relaxed); }
  /// The region's block count.
  size_t blockCount() const { return m_blockCount; }

 private:
  bool listUsed(unsigned char* block) noexcept;

  mutable std::mutex m_mutex;
  platform::MappedMemory m_region;
  size_t m_blockCount;
  size_t m_blockSize;
  std::vector<unsigned char*> m_free;
  std::vector<unsigned char*> m_used;
  std::vector<unsigned char*> m_extra;
  std::atomic<size_t> m_usedCount{0};  ///< m_used.size(), changed under the lock
};

}  // namespace vindral
