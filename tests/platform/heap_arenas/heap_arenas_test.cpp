#include "platform/heap_arenas.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

namespace oblanto {
namespace {

TEST(HeapArenas, TheBoundGivesWayToOneTheEnvironmentSets) {
  EXPECT_EQ(heapArenaBound(nullptr), kHeapArenas);
  EXPECT_EQ(heapArenaBound(""), kHeapArenas);
  EXPECT_EQ(heapArenaBound("8"), std::nullopt);
  EXPECT_EQ(heapArenaBound("1"), std::nullopt);
}

// Many threads allocating at once, each holding its blocks while the others start: unbounded,
// glibc hands most of them an arena of their own.
TEST(HeapArenas, ManyThreadsAllocatingAtOnceShareTheBoundedArenas) {
  unsetenv("MALLOC_ARENA_MAX");
  boundHeapArenas();
  constexpr int kThreads = 24;
  std::atomic<int> started{0};
  std::atomic<bool> release{false};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&] {
      std::vector<void*> blocks;
      for (int k = 0; k < 64; ++k) blocks.push_back(std::malloc(4096));
      ++started;
      while (!release.load()) {
        void* p = std::malloc(200000);  // past the thread cache: takes an arena's lock
        std::free(p);
        std::this_thread::yield();
      }
      for (void* p : blocks) std::free(p);
    });
  }
  while (started.load() < kThreads) std::this_thread::yield();
  const int arenas = heapArenaCount();
  release = true;
  for (auto& t : threads) t.join();
  EXPECT_GE(arenas, 1);
  EXPECT_LE(arenas, kHeapArenas);
}

}  // namespace
}  // namespace oblanto
