#pragma once

// Memory and swap from /proc/meminfo, in MiB. Linux has no wired pages: what the kernel cannot
// page out or reclaim stands for them (Unevictable + SUnreclaim + KernelStack + PageTables).

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace oblanto {

using Meminfo = std::map<std::string, std::uint64_t, std::less<>>;  // field → bytes

// Every "Name: value [kB]" line; none when the text holds no MemTotal.
std::optional<Meminfo> parseMeminfo(std::string_view text);

struct MemoryState {
  double physical = 0;  // MemTotal
  double free = 0;      // MemFree + Inactive
  double used = 0;      // Active + wired
  double total = 0;     // MemFree + Active + Inactive + wired
  double inactive = 0;
  double wired = 0;
};
MemoryState memoryState(const Meminfo& meminfo);

struct SwapUsage {
  double used = 0;
  double available = 0;
  double total = 0;
};
// The swap figures in MiB: what the heartbeat's formula (bytes × page size × 2^-30 × 0.25) gives at
// the 4096-byte page it was made for. None without swap fields.
std::optional<SwapUsage> swapUsage(const Meminfo& meminfo);

// What the player process holds in memory (VmRSS of /proc/self/status), in MiB; none without it.
std::optional<double> residentMemory(std::string_view procSelfStatus);

}  // namespace oblanto
