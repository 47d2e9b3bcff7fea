#pragma once

// The bytes of one HID output report, from the hex text an integrator sends.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace oblanto {

// A full-speed USB HID report carries at most 64 bytes.
inline constexpr std::size_t kMaxHidReportBytes = 64;

// Blanks are dropped, the rest is read two hex digits a byte (an odd last digit is a byte of its
// own). None when a piece is no hex number or the report would be longer than 64 bytes: a device
// must never get a byte nobody meant.
std::optional<std::vector<std::uint8_t>> hidReportFromHex(std::string_view hex);

}  // namespace oblanto
