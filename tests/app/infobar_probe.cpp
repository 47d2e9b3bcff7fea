// Prints what the player's info bar reads of this machine (serial number, computer name, address,
// Wi-Fi signal), one JSON line for every line read from standard input, so that a test script can
// change the machine between readings.
#include <nlohmann/json.hpp>

#include <iostream>
#include <string>

#include "app/infobar_sources.h"

int main() {
  const oblanto::InfobarSources sources = oblanto::playerInfobarSources();
  std::string line;
  while (std::getline(std::cin, line)) {
    const oblanto::InfobarReadings r = oblanto::readInfobarValues(sources);
    nlohmann::json out = {{"serial", r.serialNumber}, {"name", r.computerName}, {"address", r.ipAddress}};
    out["rssi"] = r.wifiRSSI ? nlohmann::json(*r.wifiRSSI) : nlohmann::json();
    std::cout << out.dump() << std::endl;
  }
  return 0;
}
