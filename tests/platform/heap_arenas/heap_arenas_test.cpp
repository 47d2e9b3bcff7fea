#include "platform/heap_arenas.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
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

long residentBytes() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * sysconf(_SC_PAGESIZE);
}

// 256 MiB in blocks the arena holds, freed below a block that stays: the freed pages stay resident
// until the trimmer gives them back.
TEST(HeapArenas, TheTrimmerGivesFreedPagesBack) {
  constexpr std::size_t kBlock = 64 * 1024, kBlocks = 4096;
  std::vector<char*> blocks;
  for (std::size_t i = 0; i < kBlocks; ++i) {
    blocks.push_back(static_cast<char*>(std::malloc(kBlock)));
    std::memset(blocks.back(), 1, kBlock);
  }
  char* top = static_cast<char*>(std::malloc(kBlock));
  std::memset(top, 1, kBlock);
  for (char* b : blocks) std::free(b);
  const long held = residentBytes();
  HeapTrimmer trimmer(std::chrono::milliseconds(100));
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (residentBytes() > held - 128L * 1024 * 1024 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_LT(residentBytes(), held - 128L * 1024 * 1024);
  std::free(top);
}

}  // namespace
}  // namespace oblanto
