#pragma once

#include <string_view>

namespace oblanto {

// Equal texts, in a time that does not depend on where they differ (secrets, tokens).
bool equalsInConstantTime(std::string_view a, std::string_view b);

}  // namespace oblanto
