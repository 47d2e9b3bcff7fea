/*
 * Shapes device lists for the heartbeat by grouping capture device ids under their names and
 * filtering serial port paths.
 */
#include "monitoring/model/device_lists.h"

#include "base/text.h"

namespace oblanto {

nlohmann::json groupedCaptureDevices(const std::vector<CaptureDevice>& devices) {
  nlohmann::json grouped = nlohmann::json::object();
  for (const auto& d : devices) {
    auto& ids = grouped[d.name];
    // A name seen for the first time holds null, which becomes an array here.
    if (!ids.is_array()) ids = nlohmann::json::array();
    ids.push_back(d.id);
  }
  return grouped;
}

std::vector<std::string> reportedSerialPorts(const std::vector<std::string>& paths) {
  std::vector<std::string> kept;
  for (const auto& path : paths) {
    const std::string lower = lowerAscii(path);
    // The lowercase copy serves only the test; the path is kept as given.
    if (lower.find("bluetooth") == std::string::npos && lower.find("wlan") == std::string::npos) kept.push_back(path);
  }
  return kept;
}

}  // namespace oblanto
