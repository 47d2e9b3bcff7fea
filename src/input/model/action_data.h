#pragma once

// The "data" text of a TCP, UDP or RS232 action as bytes. A leading "0" and a letter name the
// format: "0x" hex, "0a" ASCII, "0u" UTF-8, "0b" one byte in base 2, "0d" a decimal number as
// big-endian bytes; any other letter is ASCII. Without such a prefix the whole text is ASCII.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace oblanto {

using ActionBytes = std::vector<std::uint8_t>;

// Throws EventHandlingError encodingError with the text after the prefix.
ActionBytes dataFromString(std::string_view text);
// Every run of one or two hex digits is a byte, anything between is skipped; none without a digit.
std::optional<ActionBytes> dataFromHexString(std::string_view text);
// All decimal digits as one number, written in the fewest big-endian bytes (0 gives one byte
// 0x00); none without a digit.
std::optional<ActionBytes> dataFromDecimalString(std::string_view text);

}  // namespace oblanto
