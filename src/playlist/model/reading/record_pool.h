#pragma once

// Memory for the records of one content group's decode. A group holds up to a million content
// elements of several records each; taking each from malloc cost a quarter of the decode, and every
// fresh page a fault. While a RecordPool lives on a thread, the shared records and sparse values
// made on it are carved one after another from 256 KiB blocks (cut from slabs mapped 16 at a time,
// each filled with pages in one call), so the records of one group sit together and go together: a
// block returns when the last record in it is freed, from whichever thread frees it. Freed blocks
// wait in a bounded cache (64 MiB, pages kept) for the next decode: unmapping them made the next
// decode fault every page in again. Without a pool, or for an object too large for a block, memory
// comes from the heap.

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

  RecordPool();
  ~RecordPool();
  RecordPool(const RecordPool&) = delete;
  RecordPool& operator=(const RecordPool&) = delete;

  // Whether a pool lives on this thread.
  static bool active();
  // Room for `bytes` (at most kLargestRecord) from this thread's pool; null without one. Throws
  // std::bad_alloc when no block can be mapped.
  static void* allocate(std::size_t bytes, std::size_t alignment);
  // Gives back what allocate() answered, from any thread.
  static void release(void* memory) noexcept;

  // For benchmarks and tests: blocks mapped in all (records' and cached), and cached.
  static std::size_t mappedBlocks();
  static std::size_t cachedBlocks();

 private:
  struct Block;
  void open();
  void close() noexcept;

  Block* block_ = nullptr;
  std::byte* next_ = nullptr;
  std::byte* end_ = nullptr;
  std::uint32_t given_ = 0;  // allocations from block_, counted in when it closes
  RecordPool* outer_;
};

// An allocator for std::allocate_shared: from this thread's pool when one lives as it is made,
// else from the heap. Each copy remembers which, so the record is freed where it came from.
template <typename T>
class RecordAllocator {
 public:
  using value_type = T;

  RecordAllocator() : pooled_(RecordPool::active()) {}
  template <typename U>
  RecordAllocator(const RecordAllocator<U>& other) noexcept : pooled_(other.pooled()) {}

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

  bool pooled() const noexcept { return pooled_; }
  friend bool operator==(const RecordAllocator& a, const RecordAllocator& b) noexcept { return a.pooled_ == b.pooled_; }

 private:
  bool fromPool(std::size_t n) const noexcept { return pooled_ && n * sizeof(T) <= RecordPool::kLargestRecord; }
  bool pooled_;
};

// A shared record, in this thread's pool when one lives.
template <typename T, typename... Args>
std::shared_ptr<T> makeRecord(Args&&... args) {
  return std::allocate_shared<T>(RecordAllocator<T>{}, std::forward<Args>(args)...);
}

}  // namespace oblanto
