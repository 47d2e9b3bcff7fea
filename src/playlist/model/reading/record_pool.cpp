#include "playlist/model/reading/record_pool.h"

#include <sys/mman.h>

#include <atomic>
#include <mutex>
#include <vector>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif
#ifndef MADV_FREE
#define MADV_FREE 8
#endif

namespace oblanto {

// The head of a block: how many of its records live. While a pool still carves the block, the
// count carries kOpen, so that records freed meanwhile never bring it to zero.
struct RecordPool::Block {
  std::atomic<std::uint32_t> live;
};

namespace {

constexpr std::uint32_t kOpen = std::uint32_t{1} << 31;
constexpr std::size_t kHeadBytes = 64;  // the Block, and the records start on a cache line
constexpr std::size_t kCachedBlocks = RecordPool::kCachedBytes / RecordPool::kBlockBytes;
constexpr std::size_t kLazyBlocks = RecordPool::kLazyBytes / RecordPool::kBlockBytes;

struct Blocks {
  std::mutex mutex;
  std::vector<void*> cached;
  std::vector<void*> lazy;  // their pages given up lazily (MADV_FREE)
  std::atomic<std::size_t> mapped{0};
};

Blocks& blocks() {
  // Never destroyed: records may be freed after static teardown. Room for both lists whole, so
  // that recycling never allocates.
  static Blocks* all = [] {
    auto* made = new Blocks;
    made->cached.reserve(kCachedBlocks);
    made->lazy.reserve(kLazyBlocks);
    return made;
  }();
  return *all;
}

// Blocks are cut from slabs of several, each mapped once and aligned to the block size (a record
// finds its block by its address): mapping and trimming each block on its own made every thread
// of a decode wait for the others' unmaps. A block gets its pages when it is handed out, in one
// call instead of a fault per page, so a small group holds only the blocks it uses.
constexpr std::size_t kSlabBlocks = 16;

struct Slab {
  std::byte* next = nullptr;
  std::size_t left = 0;
};

void* mapBlock() {
  constexpr std::size_t size = RecordPool::kBlockBytes;
  Blocks& all = blocks();
  void* block = nullptr;
  {
    static Slab slab;  // guarded by the blocks' mutex
    const std::lock_guard lock(all.mutex);
    if (slab.left == 0) {
      constexpr std::size_t bytes = kSlabBlocks * size;
      void* area = mmap(nullptr, bytes + size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (area == MAP_FAILED) throw std::bad_alloc();
      const auto start = reinterpret_cast<std::uintptr_t>(area);
      const std::uintptr_t aligned = (start + size - 1) & ~(size - 1);
      if (aligned > start) munmap(area, aligned - start);
      if (const std::uintptr_t tail = start + bytes + size - (aligned + bytes); tail > 0)
        munmap(reinterpret_cast<void*>(aligned + bytes), tail);
      slab = {reinterpret_cast<std::byte*>(aligned), kSlabBlocks};
    }
    block = slab.next;
    slab.next += size;
    --slab.left;
  }
  madvise(block, size, MADV_POPULATE_WRITE);  // an older kernel faults them in one by one instead
  all.mapped.fetch_add(1, std::memory_order_relaxed);
  return block;
}

void* takeBlock() {
  Blocks& all = blocks();
  void* lazy = nullptr;
  {
    const std::lock_guard lock(all.mutex);
    if (!all.cached.empty()) {
      void* block = all.cached.back();
      all.cached.pop_back();
      return block;
    }
    if (!all.lazy.empty()) {
      lazy = all.lazy.back();
      all.lazy.pop_back();
    }
  }
  // The pages the kernel has not taken back are still there and the first write to each keeps it;
  // one it took comes back filled with zeros at its first write. Nothing reads a block's memory
  // before writing it (a cached block holds the last tree's records too).
  return lazy ? lazy : mapBlock();
}

void recycle(void* block) noexcept {
  Blocks& all = blocks();
  {
    const std::lock_guard lock(all.mutex);
    if (all.cached.size() < kCachedBlocks) {
      all.cached.push_back(block);  // within the room reserved
      return;
    }
  }
  // Beyond the cache, the kernel may take the block's pages back whenever it needs memory; until
  // it does, the next decode reuses them without a fault each. A kernel without lazy freeing
  // (before 4.5) refuses it, and the block is unmapped as before.
  if (madvise(block, RecordPool::kBlockBytes, MADV_FREE) == 0) {
    const std::lock_guard lock(all.mutex);
    if (all.lazy.size() < kLazyBlocks) {
      all.lazy.push_back(block);
      return;
    }
  }
  munmap(block, RecordPool::kBlockBytes);
  all.mapped.fetch_sub(1, std::memory_order_relaxed);
}

}  // namespace

RecordPool::RecordPool() : outer_(current_) { current_ = this; }

RecordPool::~RecordPool() {
  close();
  current_ = outer_;
}

void RecordPool::open() {
  block_ = new (takeBlock()) Block{kOpen};
  next_ = reinterpret_cast<std::byte*>(block_) + kHeadBytes;
  end_ = reinterpret_cast<std::byte*>(block_) + kBlockBytes;
  given_ = 0;
}

void RecordPool::close() noexcept {
  if (!block_) return;
  // Counts in what was given; when every one of them is already freed, the block goes now.
  const std::uint32_t change = given_ - kOpen;
  if (block_->live.fetch_add(change, std::memory_order_acq_rel) + change == 0) recycle(block_);
  block_ = nullptr;
  next_ = end_ = nullptr;
}

void* RecordPool::allocateInNewBlock(std::size_t bytes, std::size_t alignment) {
  RecordPool* pool = current_;
  if (!pool || bytes > kLargestRecord) return nullptr;
  if (pool->block_) pool->close();  // the inline path found no room in it
  pool->open();
  // A fresh block has room for any record (kLargestRecord and its alignment fit after the head).
  const std::uintptr_t aligned = (reinterpret_cast<std::uintptr_t>(pool->next_) + alignment - 1) & ~(alignment - 1);
  pool->next_ = reinterpret_cast<std::byte*>(aligned + bytes);
  ++pool->given_;
  return reinterpret_cast<void*>(aligned);
}

bool RecordPool::extend(void* memory, std::size_t bytes, std::size_t more) noexcept {
  RecordPool* pool = current_;
  if (!pool || !pool->block_) return false;
  const auto next = reinterpret_cast<std::uintptr_t>(pool->next_);
  if (reinterpret_cast<std::uintptr_t>(memory) + bytes != next ||
      more > reinterpret_cast<std::uintptr_t>(pool->end_) - next)
    return false;
  pool->next_ += more;
  return true;
}

void RecordPool::release(void* memory) noexcept {
  auto* block = reinterpret_cast<Block*>(reinterpret_cast<std::uintptr_t>(memory) & ~(kBlockBytes - 1));
  if (block->live.fetch_sub(1, std::memory_order_acq_rel) == 1) recycle(block);
}

std::size_t RecordPool::mappedBlocks() { return blocks().mapped.load(std::memory_order_relaxed); }

std::size_t RecordPool::cachedBlocks() {
  Blocks& all = blocks();
  const std::lock_guard lock(all.mutex);
  return all.cached.size() + all.lazy.size();
}

}  // namespace oblanto
