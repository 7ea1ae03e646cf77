#include "log/LogBuffer.h"

#include <cstring>
#include <new>
#include <thread>

namespace vindral {

namespace {
/// Between two tries for a lock that a deadline bounds.
constexpr std::chrono::milliseconds kLockRetry{1};
}  // namespace

bool lockBefore(std::unique_lock<std::mutex>& lock, const LockDeadline& deadline) noexcept {
  if (!deadline) {
    lock.lock();
    return true;
  }
  while (!lock.try_lock()) {
    if (std::chrono::steady_clock::now() >= *deadline) return false;
    std::this_thread::sleep_for(kLockRetry);
  }
  return true;
}

QelLogBuffer::QelLogBuffer(size_t blockCount, size_t blockSize)
    : m_region(platform::MappedMemory::allocate(blockCount * blockSize)),
      m_blockCount(m_region ? blockCount : 0),
      m_blockSize(blockSize) {
  // Every list is sized once here for the most blocks there can ever be, so that no operation allocates.
  m_free.reserve(listCapacity());
  m_used.reserve(listCapacity());
  m_extra.reserve(kMaxExtraBlocks);
  for (size_t i = m_blockCount; i > 0; --i) m_free.push_back(m_region.data() + (i - 1) * m_blockSize);
}

QelLogBuffer::~QelLogBuffer() {
  for (unsigned char* block : m_extra) delete[] block;
}

bool QelLogBuffer::listUsed(unsigned char* block) noexcept {
  // The lists were sized for every block there can be; only a used list that nobody drains grows further.
  try {
    m_used.push_back(block);
    m_usedCount.store(m_used.size(), std::memory_order_relaxed);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

unsigned char* QelLogBuffer::getBlock() noexcept {
  const std::lock_guard lock(m_mutex);
  if (!m_free.empty()) {
    unsigned char* block = m_free.back();
    if (!listUsed(block)) return nullptr;
    m_free.pop_back();
    // Already zero: it was zeroed when it was released (or is new). Nothing is written into it here, as the
    // drainer may read its state byte from now on.
    return block;
  }
  if (m_extra.size() >= kMaxExtraBlocks) return nullptr;
  auto* block = new (std::nothrow) unsigned char[m_blockSize]();
  if (!block) return nullptr;
  if (!listUsed(block)) {
    delete[] block;
    return nullptr;
  }
  m_extra.push_back(block);  // within the capacity reserved at construction
  return block;
}

void QelLogBuffer::releaseBlock(unsigned char* block, bool clearUsed) noexcept {
  if (!block) return;
  std::memset(block, 0, m_blockSize);  // the releaser's alone until it is listed free below
  const std::lock_guard lock(m_mutex);
  m_free.push_back(block);  // within capacity: there are never more blocks than listCapacity()
  if (clearUsed) {
    m_used.clear();
    m_usedCount.store(0, std::memory_order_relaxed);
  }
}

void QelLogBuffer::releaseBlocks(std::vector<unsigned char*>& blocks, size_t from, size_t to,
                                 const LockDeadline& deadline) noexcept {
  // Taken from the used list before: the releaser's alone until they are listed free, so they are zeroed
  // without holding up the logging threads.
  size_t released = 0;
  for (size_t i = from; i < to; ++i)
    if (blocks[i]) {
      std::memset(blocks[i], 0, m_blockSize);
      ++released;
    }
  if (released == 0) return;
  std::unique_lock lock(m_mutex, std::defer_lock);
  const bool locked = lockBefore(lock, deadline);
  for (size_t i = from; i < to; ++i) {
    if (!blocks[i]) continue;
    if (locked) m_free.push_back(blocks[i]);
    blocks[i] = nullptr;
  }
}

bool QelLogBuffer::takeUsed(std::vector<unsigned char*>& blocks, const LockDeadline& deadline) noexcept {
  std::unique_lock lock(m_mutex, std::defer_lock);
  if (!lockBefore(lock, deadline)) return false;
  if (m_used.empty()) return true;
  m_used.swap(blocks);
  m_usedCount.store(0, std::memory_order_relaxed);
  return true;
}

size_t QelLogBuffer::totalBlocks() const {
  const std::lock_guard lock(m_mutex);
  return m_blockCount + m_extra.size();
}

}  // namespace vindral
