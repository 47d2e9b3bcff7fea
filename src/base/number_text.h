#pragma once

// Numbers in text, read and written the same whatever the process locale (Qt sets it from the
// environment at start, and a decimal comma there must not change what "0.5" is).

#include <locale.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace oblanto {

// The whole text must be the number: no blanks, no trailing characters, at most one sign. The
// floating forms take decimals, exponents, hexadecimal floats, "inf", "infinity" and "nan"; a
// value beyond the range of the type becomes an infinity (1e39 is infinite as a 32-bit float).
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
// The number at the start of the text, after blanks, as the C library reads one in the C locale
// ("45000\n" is 45000, "0.52 0.58" is 0.52); no number there is nullopt.
std::optional<double> leadingFloat64(std::string_view text);

// Decimal digits with an optional sign; outside the type's range is no number.
std::optional<std::int64_t> parseInt64(std::string_view text);
std::optional<std::int32_t> parseInt32(std::string_view text);

// Shortest text that reads back to the same value; "inf", "-inf", "nan" for the special values.
std::string formatFloat(float value);
std::string formatDouble(double value);
// As printf's "%.<decimals>f" writes it in the C locale: 0.5 with 1 decimal is "0.5", never "0,5".
std::string formatFixed(double value, int decimals);

// The C locale for the calling thread while the object lives: for a library that reads or writes
// its numbers through the C library's locale (a property list's reals, printf-style formats).
class CLocaleInThisThread {
 public:
  CLocaleInThisThread();
  ~CLocaleInThisThread();
  CLocaleInThisThread(const CLocaleInThisThread&) = delete;
  CLocaleInThisThread& operator=(const CLocaleInThisThread&) = delete;

 private:
  locale_t previous_;
};

}  // namespace oblanto
