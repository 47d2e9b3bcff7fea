/*
 * Turns sensor readings into named whole-degree values and trip points into a single severity
 * number. temperatures builds each key with temperatureKey and picks one processor reading on the
 * way, while thermalState works independently on zones.
 */
#include "monitoring/model/machine_sensors.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace oblanto {
namespace {

// Replacements are not scanned again, so three blanks become two when pairs are replaced by one.
// The searched text must not be empty, since the position advances by its length.
std::string replaced(const std::string& text, std::string_view from, std::string_view to) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    if (text.compare(i, from.size(), from) == 0) {
      out += to;
      i += from.size();
    } else {
      out += text[i++];
    }
  }
  return out;
}

bool isPackage(const TemperatureSensor& s) {
  if (s.chip == "coretemp") return s.label == "Package id 0";
  if (s.chip == "k10temp") return s.label == "Tctl" || s.label == "Tdie";
  return false;
}

}  // namespace

std::string temperatureKey(std::string_view sensorName) {
  std::string name;
  for (char c : sensorName)
    if (c != '\0') name += c;
  name = replaced(name, "  ", " ");
  name = replaced(name, " ", "_");
  name = replaced(name, "__", "_");
  return "temp_" + name;
}

std::map<std::string, double> temperatures(const std::vector<TemperatureSensor>& sensors) {
  std::map<std::string, double> keys;
  std::optional<double> package;
  std::optional<double> armCpu;
  for (const auto& s : sensors) {
    const double whole = std::round(s.celsius);
    keys[temperatureKey(s.chip + " " + s.label)] = whole;
    // The first package sensor wins, whichever label it has; the ARM reading is used only if no
    // package sensor turned up.
    if (isPackage(s) && !package) package = whole;
    if (s.chip == "cpu_thermal" && !armCpu) armCpu = whole;
  }
  if (!package) package = armCpu;
  if (package) keys["temp_CPU_0_DIE"] = *package;
  return keys;
}

int thermalState(const std::vector<ThermalZone>& zones) {
  int state = 0;
  for (const auto& zone : zones) {
    for (const auto& [type, limit] : zone.trips) {
      // Reaching the limit exactly counts. A trip of an unlisted type stays at level 0 and cannot
      // raise the state.
      if (zone.milliCelsius < limit) continue;
      int level = 0;
      if (type == "active") level = 1;
      else if (type == "passive") level = 2;
      else if (type == "hot" || type == "critical") level = 3;
      state = std::max(state, level);
    }
  }
  return state;
}

}  // namespace oblanto
