#pragma once

// The text forms of values in playlist XML: flags and strict numbers (values are trimmed with
// base/text.h first). Locale-free.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace oblanto {

// "true", "1", "y", "yes" / "false", "0", "n", "no", in any letter case; anything else is no flag.
std::optional<bool> parseFlag(std::string_view text);

// The whole text must be the number: no blanks, no trailing characters. The floating forms take
// decimals, exponents, hexadecimal floats, "inf", "infinity" and "nan"; a value beyond the range
// of the type becomes an infinity (1e39 is infinite as a 32-bit float).
std::optional<float> parseFloat32(std::string_view text);
std::optional<double> parseFloat64(std::string_view text);
// The usual number of a playlist value, read in one pass over the untrimmed text of an attribute:
// blanks, an optional "-", digits with at most one point between digits ("12", "-0.25"), blanks,
// whose digits the type holds exactly. Written to `number` when the text is one; false for anything
// else, which parseFloat32 and parseFloat64 then read from the trimmed text; whenever both read a
// text they give the same value. The number goes out through memory, not in an optional: an
// optional came back packed with its flag in one register, built through the stack, and its
// reader stalled on that until the division was done, at every number of a decode.
bool readShortDecimal32(const char* text, float& number);
bool readShortDecimal64(const char* text, double& number);

// Decimal digits with an optional sign; outside the type's range is no number.
std::optional<std::int64_t> parseInt64(std::string_view text);
std::optional<std::int32_t> parseInt32(std::string_view text);

// Shortest text that reads back to the same value; "inf", "-inf", "nan" for the special values.
std::string formatFloat(float value);
std::string formatDouble(double value);

}  // namespace oblanto
