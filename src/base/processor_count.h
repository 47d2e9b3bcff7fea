#pragma once

#include <sched.h>

#include <thread>

namespace oblanto {

// The processors this process may run on (its affinity, as taskset or a container sets it); the
// machine's count when that cannot be read, 0 when neither can.
inline int usableProcessorCount() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
  return static_cast<int>(std::thread::hardware_concurrency());
}

}  // namespace oblanto
