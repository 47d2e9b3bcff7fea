#pragma once

// The processors' tick counters of /proc/stat and the load between two samples. Processors are
// matched by their "cpuN" name, so one that comes or goes between samples (hot-plug) only drops
// out of that period.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace oblanto {

struct CpuTicks {
  std::uint64_t user = 0;    // user
  std::uint64_t system = 0;  // system, irq, softirq, steal
  std::uint64_t idle = 0;    // idle, iowait
  std::uint64_t nice = 0;    // nice
};

using CpuSample = std::map<std::string, CpuTicks>;  // "cpu0" → ticks

// The per-processor lines ("cpu0" ...); none when the text holds none.
std::optional<CpuSample> parseProcStat(std::string_view text);

struct CpuUsage {
  float user = 0;
  float system = 0;
  float idle = 0;
};

// The percentages of user, system and idle ticks since `previous`, summed over the processors of
// both samples; all 0 without a previous sample or without ticks in between. A counter that went
// back (a processor that was reset) counts 0.
CpuUsage cpuUsage(const std::optional<CpuSample>& previous, const CpuSample& current);

}  // namespace oblanto
