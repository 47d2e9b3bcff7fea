/*
 * Turns readings of /proc/stat into load percentages. parseProcStat() makes one sample of tick
 * counters per processor, and cpuUsage() adds up the differences between two samples. Nothing is
 * kept here, so the caller holds on to the previous sample.
 */
#include "monitoring/model/cpu_load.h"

#include <charconv>
#include <vector>

#include "base/text.h"

namespace oblanto {
namespace {

// The whole word has to be a number: "12x" is refused.
bool number(std::string_view text, std::uint64_t& value) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

// The counters are unsigned, so a plain subtraction would wrap to a huge value.
std::uint64_t since(std::uint64_t now, std::uint64_t before) { return now >= before ? now - before : 0; }

}  // namespace

std::optional<CpuSample> parseProcStat(std::string_view text) {
  CpuSample sample;
  for (const std::string_view line : textLines(text)) {
    const auto w = blankSeparatedWords(line);
    // "cpuN user nice system idle iowait irq softirq steal ..."; the summary line "cpu" is skipped.
    if (w.size() < 5 || w[0].size() <= 3 || w[0].substr(0, 3) != "cpu") continue;
    std::uint64_t f[8] = {};
    bool ok = true;
    // Columns that are absent stay 0. Reading stops after steal, because Linux already counts
    // guest time within user.
    for (std::size_t i = 1; i < w.size() && i <= 8 && ok; ++i) ok = number(w[i], f[i - 1]);
    if (!ok) continue;
    sample[std::string(w[0])] = CpuTicks{f[0], f[2] + f[5] + f[6] + f[7], f[3] + f[4], f[1]};
  }
  if (sample.empty()) return std::nullopt;
  return sample;
}

CpuUsage cpuUsage(const std::optional<CpuSample>& previous, const CpuSample& current) {
  if (!previous) return {};
  double user = 0, system = 0, idle = 0, nice = 0;
  for (const auto& [name, now] : current) {
    auto before = previous->find(name);
    if (before == previous->end()) continue;
    user += double(since(now.user, before->second.user));
    system += double(since(now.system, before->second.system));
    idle += double(since(now.idle, before->second.idle));
    nice += double(since(now.nice, before->second.nice));
  }
  const double total = user + system + idle + nice;
  if (total == 0) return {};
  // Nice ticks count only in the total: 30 user, 10 system, 50 idle and 10 nice give 30, 10 and 50
  // percent.
  return CpuUsage{float(user / total * 100), float(system / total * 100), float(idle / total * 100)};
}

}  // namespace oblanto
