#pragma once

// What else the machine did while a benchmark ran: the load average, and the share of the
// processors' time the hypervisor gave to other guests (the steal of /proc/stat). On a virtual
// machine the steal moves a run's figures where the load average stays low, so the summaries
// print both.

#include <stdlib.h>

#include <fstream>
#include <string>

namespace oblanto::bench {

inline double loadAverage() {
  double load[1] = {0};
  return getloadavg(load, 1) == 1 ? load[0] : -1;
}

// The counters of all processors' time (in ticks), and of the time stolen from them.
struct ProcessorTime {
  unsigned long long total = 0;
  unsigned long long steal = 0;
};

inline ProcessorTime processorTime() {
  std::ifstream stat("/proc/stat");
  std::string name;
  if (!(stat >> name) || name != "cpu") return {};
  // user, nice, system, idle, iowait, irq, softirq, steal
  unsigned long long fields[8] = {};
  for (auto& field : fields)
    if (!(stat >> field)) return {};
  ProcessorTime time;
  for (const auto field : fields) time.total += field;
  time.steal = fields[7];
  return time;
}

// The steal's share of the processors' time between two readings, in percent; -1 when unknown.
inline double stealPercent(const ProcessorTime& from, const ProcessorTime& to) {
  if (to.total <= from.total || to.steal < from.steal) return -1;
  return 100.0 * static_cast<double>(to.steal - from.steal) / static_cast<double>(to.total - from.total);
}

}  // namespace oblanto::bench
