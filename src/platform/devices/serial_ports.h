#pragma once

#include <string>
#include <vector>

namespace oblanto {

// The device paths of the serial ports the system lists ("/dev/ttyUSB0"), in its order.
std::vector<std::string> availableSerialPortPaths();

}  // namespace oblanto
