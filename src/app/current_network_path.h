#pragma once

#include <optional>

#include "platform/network_path_monitor.h"

namespace oblanto {

// The latest network path and interface type, for the subsystems that read them (the info bar,
// the sync connection, the IP-address lookup). Written by the path handler on the main thread,
// read from any thread. Both are none before the first update.
std::optional<NetworkPath> currentPath();
std::optional<NetworkPath::InterfaceType> currentInterfaceType();

void setCurrentPath(const NetworkPath& path);
void setCurrentInterfaceType(std::optional<NetworkPath::InterfaceType> type);

}  // namespace oblanto
