#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/display_services.h"

namespace oblanto {

// The report text of the first flag present, in the order of importance; none for a
// begin-configuration call or for flags that carry no report.
std::optional<std::string> displayChangeText(std::uint32_t flags);

}  // namespace oblanto
