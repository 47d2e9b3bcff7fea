#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace oblanto {

// The player's heap is glibc's. glibc gives threads that meet at the allocator arenas of their
// own, up to eight per core, and an arena keeps the pages it once held: the player's many
// short-lived threads (each video's decoder pipeline, picture decoding, incubation) spread over
// dozens of arenas, each kept at its high-water mark. Two arenas hold it flat at no measurable
// cost in CPU. (An allocator of its own, linked into the program, crashed the web engine's
// threads when pop-up views came and went.)
inline constexpr int kHeapArenas = 2;

// The arena bound to set, given the MALLOC_ARENA_MAX the player was started with (none when it
// was not set): none when one was set, as glibc then follows it itself.
std::optional<int> heapArenaBound(const char* environmentValue);

// Bounds the allocator's arenas as above. Call first in main, before any thread starts.
void boundHeapArenas();

// Arenas the allocator holds now (from malloc_info), the main one included.
int heapArenaCount();

// Gives the pages freed inside the arenas back now: after the buffers of a message of tens of
// megabytes, which would stay resident until the next trim.
void giveBackFreedHeap();

// The pages freed inside the arenas stay resident until they are given back: a thread of its own
// gives them back (malloc_trim) every `interval`, off the main thread, for as long as it lives.
class HeapTrimmer {
 public:
  static constexpr std::chrono::seconds kInterval{30};

  explicit HeapTrimmer(std::chrono::milliseconds interval = kInterval);
  ~HeapTrimmer();
  HeapTrimmer(const HeapTrimmer&) = delete;
  HeapTrimmer& operator=(const HeapTrimmer&) = delete;

 private:
  std::mutex mutex_;
  std::condition_variable stop_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace oblanto
