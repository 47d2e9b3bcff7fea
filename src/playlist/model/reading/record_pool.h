#pragma once

// Memory for the records of one content group's decode. A group holds up to a million content
// elements of several records each; taking each from malloc cost a quarter of the decode, and every
// fresh page a fault. While a RecordPool lives on a thread, the shared records and sparse values
// made on it are carved one after another from 256 KiB blocks (cut from slabs mapped 16 at a time,
// each filled with pages in one call), so the records of one group sit together and go together: a
// block returns when the last record in it is freed, from whichever thread frees it. Freed blocks
// wait in a bounded cache (64 MiB, pages kept) for the next decode: unmapping them made the next
// decode fault every page in again. Beyond it, up to 512 MiB of freed blocks (a million elements'
// tree) stay mapped with their pages given up lazily: the kernel takes them back when it needs the
// memory and, until it does, the next decode writes into them without a fault each, where a fresh
// page cost a large group's decode as much as a tenth of its time. Without a pool, or for an object
// too large for a block, memory comes from the heap.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

namespace oblanto {

class RecordPool {
 public:
  static constexpr std::size_t kBlockBytes = std::size_t{256} << 10;
  // Larger objects come from the heap: a block holds many records, never one big value.
  static constexpr std::size_t kLargestRecord = 4096;
  static constexpr std::size_t kCachedBytes = std::size_t{64} << 20;
  static constexpr std::size_t kLazyBytes = std::size_t{512} << 20;

  RecordPool();
  ~RecordPool();
  RecordPool(const RecordPool&) = delete;
  RecordPool& operator=(const RecordPool&) = delete;

  // Whether a pool lives on this thread.
  static bool active() noexcept { return current_ != nullptr; }
  // Room for `bytes` (at most kLargestRecord) from this thread's pool; null without one. Throws
  // std::bad_alloc when no block can be mapped. Inline while the open block has room: it is
  // called for every record and text of a decode.
  static void* allocate(std::size_t bytes, std::size_t alignment) {
    RecordPool* pool = current_;
    if (pool && pool->block_ && bytes <= kLargestRecord) {
      const std::uintptr_t aligned = (reinterpret_cast<std::uintptr_t>(pool->next_) + alignment - 1) & ~(alignment - 1);
      if (aligned + bytes <= reinterpret_cast<std::uintptr_t>(pool->end_)) {
        pool->next_ = reinterpret_cast<std::byte*>(aligned + bytes);
        ++pool->given_;
        return reinterpret_cast<void*>(aligned);
      }
    }
    return allocateInNewBlock(bytes, alignment);
  }
  // Gives back what allocate() answered, from any thread.
  static void release(void* memory) noexcept;
  // Grows the room of `bytes` at `memory` by `more` bytes where it lies, when it is the last room
  // this thread's pool gave and its block has that much left; else false, and nothing changes.
  static bool extend(void* memory, std::size_t bytes, std::size_t more) noexcept;

  // For benchmarks and tests: blocks mapped in all (records' and kept), and kept for the next
  // decode (cached or given up lazily).
  static std::size_t mappedBlocks();
  static std::size_t cachedBlocks();

 private:
  struct Block;
  static void* allocateInNewBlock(std::size_t bytes, std::size_t alignment);
  void open();
  void close() noexcept;

  static inline thread_local RecordPool* current_ = nullptr;

  Block* block_ = nullptr;
  std::byte* next_ = nullptr;
  std::byte* end_ = nullptr;
  std::uint32_t given_ = 0;  // allocations from block_, counted in when it closes
  RecordPool* outer_;
};

// The allocator of a shared record made while a pool lives on this thread: carves it from that
// pool, or from the heap when it is too large for a block (decided by its size alone, so that it
// is freed where it came from). It carries nothing, so the record's control block holds no word
// for it: a word for where each record came from took 8 bytes of each of a group's records.
template <typename T>
class PooledAllocator {
 public:
  using value_type = T;

  PooledAllocator() noexcept = default;
  template <typename U>
  PooledAllocator(const PooledAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    if (!fromPool(n)) return std::allocator<T>{}.allocate(n);
    // Made where a pool lives and used at once (makeRecord): the pool is there.
    if (void* memory = RecordPool::allocate(n * sizeof(T), alignof(T))) return static_cast<T*>(memory);
    throw std::bad_alloc();
  }
  void deallocate(T* memory, std::size_t n) noexcept {
    if (fromPool(n)) RecordPool::release(memory);
    else std::allocator<T>{}.deallocate(memory, n);
  }

  friend bool operator==(const PooledAllocator&, const PooledAllocator&) noexcept { return true; }

 private:
  static bool fromPool(std::size_t n) noexcept { return n * sizeof(T) <= RecordPool::kLargestRecord; }
};

// A shared record, in this thread's pool when one lives, else on the heap.
template <typename T, typename... Args>
std::shared_ptr<T> makeRecord(Args&&... args) {
  if (RecordPool::active()) return std::allocate_shared<T>(PooledAllocator<T>{}, std::forward<Args>(args)...);
  return std::make_shared<T>(std::forward<Args>(args)...);
}

}  // namespace oblanto
