#pragma once

#include <optional>

#include "platform/system_info/system_root.h"

namespace oblanto {

// The signal strength in dBm of the machine's first Wi-Fi interface (by name) in
// "/proc/net/wireless" under the root; none when the file lists none or cannot be read.
std::optional<int> wifiRSSI(const SystemRoot& root = SystemRoot());

}  // namespace oblanto
