/*
 * Compares two texts by collecting the differences of all byte pairs, without stopping at the
 * first.
 */
#include "base/constant_time.h"

#include <cstddef>

namespace oblanto {

bool equalsInConstantTime(std::string_view a, std::string_view b) {
  unsigned difference = a.size() == b.size() ? 0u : 1u;
  // The shorter text is read as if padded with zeros; the length bit above keeps "a" and "a\0"
  // unequal.
  const std::size_t n = a.size() > b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    const auto x = static_cast<unsigned char>(i < a.size() ? a[i] : 0);
    const auto y = static_cast<unsigned char>(i < b.size() ? b[i] : 0);
    difference |= static_cast<unsigned>(x ^ y);
  }
  return difference == 0;
}

}  // namespace oblanto
