#pragma once

namespace oblanto {

enum class FontWeight { ultraLight, thin, light, regular, medium, semibold, bold, heavy, black };

// The named weight of a numeric weight (100 to 900) by half-open bands of 100 around each step.
FontWeight fontWeightFor(double weight);
// The CSS-style number of a named weight (100 for ultra light ... 900 for black).
int numericWeight(FontWeight weight);

}  // namespace oblanto
