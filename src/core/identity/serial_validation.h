#pragma once

#include <string>
#include <string_view>

namespace oblanto {

// Texts firmware vendors leave in the serial field instead of a serial ("To Be Filled By O.E.M.",
// "Default string", "0", ...): they name no machine.
bool isPlaceholderSerial(std::string_view serial);

// A serial names files and goes into URLs: no path separators, no "..", no control characters.
bool isSafeSerial(std::string_view serial);

}  // namespace oblanto
