#pragma once

#include "menu/infobar_readings.h"

namespace oblanto {

// Where the player's info bar reads this machine: the serial number, the computer name, the
// address of the default route's interface (IPv4 first), the first Wi-Fi interface's signal and
// the network path of the path monitor.
InfobarSources playerInfobarSources();

}  // namespace oblanto
