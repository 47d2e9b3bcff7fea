/*
 * Reads the kernel's wireless table and answers the first interface's level, or none when that
 * interface has no reading, even if a later one does.
 */
#include "monitoring/wifi_rssi.h"

#include "monitoring/model/wifi_names.h"

namespace oblanto {

std::optional<int> wifiRSSI(const SystemRoot& root) {
  const auto text = root.readText("/proc/net/wireless", 1 << 16);
  if (!text) return std::nullopt;
  const auto signals = parseProcNetWireless(*text);
  if (signals.empty()) return std::nullopt;
  return signals.begin()->second.rssi;
}

}  // namespace oblanto
