#pragma once

// The device lists of the monitoring section.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace oblanto {

struct CaptureDevice {
  std::string name;  // the device's description
  std::string id;
  friend bool operator==(const CaptureDevice&, const CaptureDevice&) = default;
};

// Name → list of ids, in the order the devices were listed; two devices of one name share a key.
nlohmann::json groupedCaptureDevices(const std::vector<CaptureDevice>& devices);

// The serial ports without Bluetooth and wireless ones (their path holds "bluetooth" or "wlan",
// in any case).
std::vector<std::string> reportedSerialPorts(const std::vector<std::string>& paths);

}  // namespace oblanto
