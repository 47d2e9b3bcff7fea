#pragma once

// Temperatures and the thermal state from what /sys reports: hwmon sensors (millidegrees, with
// their chip name and label) and thermal zones with trip points.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace oblanto {

struct TemperatureSensor {
  std::string chip;   // hwmon "name" ("coretemp", "k10temp", "cpu_thermal")
  std::string label;  // "tempN_label", else "tempN"
  double celsius = 0;
};

// "temp_" + the sensor's name cleaned: zero characters dropped, two blanks made one, blanks made
// underscores, two underscores made one (each one pass from left to right).
std::string temperatureKey(std::string_view sensorName);

// The "temp_" keys of the sensors, whole degrees, and "temp_CPU_0_DIE" from the processor package
// sensor (coretemp "Package id 0", k10temp "Tctl" or "Tdie", else the first sensor of an ARM
// "cpu_thermal" chip). A later sensor with the same key wins.
std::map<std::string, double> temperatures(const std::vector<TemperatureSensor>& sensors);

struct ThermalZone {
  std::int64_t milliCelsius = 0;
  // Trip point type ("active", "passive", "hot", "critical") → millidegrees.
  std::vector<std::pair<std::string, std::int64_t>> trips;
};

// 0 nominal, 1 fair (a fan trip reached), 2 serious (a throttling trip), 3 critical (a hot or
// critical trip); the worst zone counts; 0 without zones.
int thermalState(const std::vector<ThermalZone>& zones);

}  // namespace oblanto
