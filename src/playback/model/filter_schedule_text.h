#pragma once

#include <string>
#include <string_view>

namespace oblanto {

// Keeps, in order, letters, decimal digits, space, tab and ",;:._-". Line breaks are dropped on
// purpose: the text ends up in CSV rows.
std::string filterScheduleText(std::string_view text);

}  // namespace oblanto
