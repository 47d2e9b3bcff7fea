/*
 * Parses the "name: number" lines of the kernel's text files into byte counts and derives memory,
 * swap and process figures in MiB. parseFields serves both parseMeminfo and residentMemory, the
 * first of which also insists on MemTotal. memoryState and swapUsage then work on the parsed map
 * and read no text themselves.
 */
#include "monitoring/model/memory_state.h"

#include <charconv>

#include "base/text.h"

namespace oblanto {
namespace {

constexpr double kMiB = 1048576.0;

// "Name:   123 kB" → ("Name", 123 × 1024); a line without a number is skipped.
bool field(std::string_view line, std::string_view& name, std::uint64_t& bytes) {
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  name = line.substr(0, colon);
  std::string_view rest = line.substr(colon + 1);
  while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
  std::uint64_t value = 0;
  // from_chars skips no blanks, hence the trimming above. It stops at the first non-digit, leaving
  // the unit to be searched, and reports a number too large for 64 bits as an error, which skips
  // the line.
  auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
  if (ec != std::errc() || end == rest.data()) return false;
  const std::string_view unit(end, std::size_t(rest.data() + rest.size() - end));
  bytes = unit.find("kB") != std::string_view::npos ? value * 1024 : value;
  return true;
}

double mib(const Meminfo& m, std::string_view name) {
  // A missing field counts as zero, so the sums in memoryState still work on kernels that leave
  // one out.
  auto it = m.find(name);
  return it == m.end() ? 0.0 : double(it->second) / kMiB;
}

Meminfo parseFields(std::string_view text) {
  Meminfo fields;
  for (const std::string_view line : textLines(text)) {
    std::string_view name;
    std::uint64_t bytes = 0;
    // emplace keeps the first line when a name occurs twice.
    if (field(line, name, bytes)) fields.emplace(std::string(name), bytes);
  }
  return fields;
}

}  // namespace

std::optional<Meminfo> parseMeminfo(std::string_view text) {
  Meminfo fields = parseFields(text);
  if (!fields.contains("MemTotal")) return std::nullopt;
  return fields;
}

MemoryState memoryState(const Meminfo& m) {
  MemoryState s;
  const double wired = mib(m, "Unevictable") + mib(m, "SUnreclaim") + mib(m, "KernelStack") + mib(m, "PageTables");
  s.physical = mib(m, "MemTotal");
  s.inactive = mib(m, "Inactive");
  s.wired = wired;
  // Inactive counts as free, which makes total equal free plus used. With MemFree 1000, Inactive
  // 500, Active 2000 and wired 300, free is 1500, used 2300 and total 3800.
  s.free = mib(m, "MemFree") + s.inactive;
  s.used = mib(m, "Active") + wired;
  s.total = mib(m, "MemFree") + mib(m, "Active") + s.inactive + wired;
  return s;
}

std::optional<SwapUsage> swapUsage(const Meminfo& m) {
  if (!m.contains("SwapTotal") || !m.contains("SwapFree")) return std::nullopt;
  // bytes × 4096 × 2^-30 × 0.25 = bytes ÷ 2^20
  const auto formula = [](double bytes) { return bytes * 4096.0 * 9.313225746154785e-10 * 0.25; };
  // Both fields were checked above, so the iterators can be dereferenced. A swap of 2 GiB comes
  // out as 2048.
  const double total = double(m.find("SwapTotal")->second);
  const double available = double(m.find("SwapFree")->second);
  return SwapUsage{formula(total - available), formula(available), formula(total)};
}

std::optional<double> residentMemory(std::string_view status) {
  // Lines whose value is text drop out in the parser; "VmRSS: 2048 kB" gives 2.0.
  const Meminfo fields = parseFields(status);
  auto it = fields.find("VmRSS");
  if (it == fields.end()) return std::nullopt;
  return double(it->second) / kMiB;
}

}  // namespace oblanto
