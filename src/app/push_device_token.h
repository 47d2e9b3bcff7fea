#pragma once

#include <string>

namespace oblanto {

// The remote-notification device token in lower-case hexadecimal; empty until one arrives.
// Read by the monitoring payload from any thread.
std::string pushDeviceToken();
void setPushDeviceToken(std::string token);

}  // namespace oblanto
