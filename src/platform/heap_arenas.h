#pragma once

#include <optional>

namespace oblanto {

// glibc gives threads that meet at the allocator arenas of their own, up to eight per core, and an
// arena keeps the pages it once held. The player's many short-lived threads (each video's
// decoder pipeline, picture decoding, incubation) so spread over dozens of arenas, each kept at
// its high-water mark: resident memory doubled within minutes of playing without any live data
// growing. Two arenas hold it flat at no measurable cost in CPU.
inline constexpr int kHeapArenas = 2;

// The arena bound to set, given the MALLOC_ARENA_MAX the player was started with (none when it
// was not set): none when one was set, as glibc then follows it itself.
std::optional<int> heapArenaBound(const char* environmentValue);

// Bounds the allocator's arenas as above. Call first in main, before any thread starts.
void boundHeapArenas();

// Arenas the allocator holds now (from malloc_info), the main one included.
int heapArenaCount();

}  // namespace oblanto
