#pragma once

#include <cstdint>
#include <string_view>

namespace oblanto {

struct HexColor {
  std::uint64_t alpha = 0;
  std::uint64_t red = 0;
  std::uint64_t green = 0;
  std::uint64_t blue = 0;
  bool operator==(const HexColor&) const = default;
};

// Reads "F00", "FF0000" or "80FF0000" (alpha first), with any non-alphanumeric characters around
// it. Any other length gives the almost invisible (1, 1, 1, 0).
HexColor colorFromHex(std::string_view text);

}  // namespace oblanto
