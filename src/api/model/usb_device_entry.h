#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

namespace oblanto {

// One entry of "usbcallAllowedDevices": "<vendor>:<product>", decimal USB ids. Each id must name
// one: 0 is the HID library's "any" (an entry with it lets a caller's report reach every device of
// the other id, keyboards included) and an id above 65535 is cut to another device's. None for an
// entry that does not name one device.
std::optional<std::pair<std::int64_t, std::int64_t>> parseUsbDeviceEntry(std::string_view entry);

}  // namespace oblanto
