/*
 * Converts between numeric and named weights by the enumerators' order: 449 falls below 450 and
 * gives regular, the fourth name, which turns back into (3 + 1) * 100 = 400.
 */
#include "components/model/font_weight.h"

namespace oblanto {

FontWeight fontWeightFor(double w) {
  if (w < 150) return FontWeight::ultraLight;
  if (w < 250) return FontWeight::thin;
  if (w < 350) return FontWeight::light;
  if (w < 450) return FontWeight::regular;
  if (w < 550) return FontWeight::medium;
  if (w < 650) return FontWeight::semibold;
  if (w < 750) return FontWeight::bold;
  if (w < 850) return FontWeight::heavy;
  return FontWeight::black;
}

int numericWeight(FontWeight weight) { return (static_cast<int>(weight) + 1) * 100; }

}  // namespace oblanto
