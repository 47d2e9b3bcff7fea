#pragma once

#include <string_view>

namespace oblanto {

// Seconds a slide plays, from its timing's "calculated" text: a decimal number is that many
// seconds, "infinite" is +infinity, anything else is 20. A time of 0 or less counts as no time
// (20 s): a missing "calculated" reads "0.0" and would otherwise make the walk spin; a slide
// whose own timing (`durationType`) is "infinite" and that carries no time has no end either.
inline constexpr double kDefaultSlideDuration = 20.0;
double slideDuration(std::string_view calculated, std::string_view durationType = {});

}  // namespace oblanto
