/*
 * Limits glibc's arenas unless the environment already names a limit, counts them by scanning the
 * XML of malloc_info, and trims freed pages on demand or from a background thread. That thread
 * waits on a condition variable between trims, so destruction need not sit out the interval.
 */
#include "platform/heap_arenas.h"

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace oblanto {

std::optional<int> heapArenaBound(const char* environmentValue) {
  if (environmentValue != nullptr && *environmentValue != '\0') return std::nullopt;
  return kHeapArenas;
}

void boundHeapArenas() {
  if (const auto bound = heapArenaBound(std::getenv("MALLOC_ARENA_MAX"))) mallopt(M_ARENA_MAX, *bound);
}

int heapArenaCount() {
  char* text = nullptr;
  std::size_t size = 0;
  FILE* out = open_memstream(&text, &size);
  if (out == nullptr) return 0;
  malloc_info(0, out);
  // The stream sets text and size when flushed or closed, so the scan has to come after this.
  std::fclose(out);
  // One <heap nr="N"> element per arena.
  int count = 0;
  for (const char* at = text; (at = std::strstr(at, "<heap nr=")) != nullptr; at += 9) ++count;
  std::free(text);
  return count;
}

void giveBackFreedHeap() { malloc_trim(0); }

HeapTrimmer::HeapTrimmer(std::chrono::milliseconds interval)
    : thread_([this, interval] {
        std::unique_lock lock(mutex_);
        while (!stop_.wait_for(lock, interval, [this] { return stopping_; })) {
          // Unlocked while trimming, so the destructor can set the flag meanwhile; the next wait
          // checks it before sleeping, so a notification missed here does no harm.
          lock.unlock();
          malloc_trim(0);
          lock.lock();
        }
      }) {}

HeapTrimmer::~HeapTrimmer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  stop_.notify_all();
  thread_.join();
}

}  // namespace oblanto
