#pragma once

#include <optional>
#include <string_view>

namespace oblanto {

// How a validity window spans its days.
enum class ValidityMode {
  continuous,  // one stretch from the first day's start time to the last day's end time
  daily,       // every day between the first and the last day, within the daily play window
};

// "continuous", "daily"; exact, with case.
std::optional<ValidityMode> validityModeFromString(std::string_view text);
std::string_view toString(ValidityMode mode);

}  // namespace oblanto
