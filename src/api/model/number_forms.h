#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace oblanto {

// The number forms of the API's query values.
// A whole number: an optional "+" or "-" and decimal digits only, fitting 64 bits.
std::optional<std::int64_t> parseWholeNumber(std::string_view text);
// A decimal number as the C library reads it in the C locale, the whole text, no leading blank;
// only finite values (a text reading as infinity or NaN fails).
std::optional<double> parseFiniteDouble(std::string_view text);
std::optional<float> parseFiniteFloat(std::string_view text);

// The shortest decimal text that reads back as the same single-precision value, always with a
// fractional part: 100.0, 50.0, 15.000001.
std::string shortestFloatText(float value);

}  // namespace oblanto
