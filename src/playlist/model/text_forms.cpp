/*
 * Turns short texts into flags and numbers and writes floating-point values back as text. The
 * float parsers first take a quick path through std::from_chars and hand what it refuses to
 * strtof_l or strtod_l, while parseInt32 narrows the result of parseInt64. A parser must consume
 * the whole text, so trailing characters or blanks give nullopt and callers trim beforehand.
 */
#include "playlist/model/text_forms.h"

#include <locale.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "core/base/text.h"

namespace oblanto {
namespace {

// strtod under the "C" locale: the process locale (set by Qt) must not change the decimal point.
locale_t cLocale() {
  // Made once on first use, which the language makes thread-safe for a local static, and kept for
  // the life of the process.
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return locale;
}

// strtod also skips leading blanks; the values here are trimmed and a blank is no number.
bool looksNumeric(std::string_view text) { return !text.empty() && !isAsciiBlank(text.front()); }

}  // namespace

std::optional<bool> parseFlag(std::string_view text) {
  for (std::string_view word : {"true", "1", "y", "yes"})
    if (equalsIgnoringAsciiCase(text, word)) return true;
  for (std::string_view word : {"false", "0", "n", "no"})
    if (equalsIgnoringAsciiCase(text, word)) return false;
  // A word in neither list, such as "on", is nullopt and not false, so the caller can tell an
  // unknown word from a "no".
  return std::nullopt;
}

// A plain decimal number read exactly as strtod reads it, without copying the text; anything else
// (a sign "+", hexadecimal, "inf", "nan", out of range) is left to strtod.
template <typename Number>
std::optional<Number> parsePlainDecimal(std::string_view text) {
  if (text.empty()) return std::nullopt;
  // Looks past one minus sign, so "-.5" passes and a lone "-" does not. The test on the next line
  // keeps out "inf" and "nan", which from_chars would accept.
  const char first = text.front() == '-' && text.size() > 1 ? text[1] : text.front();
  if (!((first >= '0' && first <= '9') || first == '.')) return std::nullopt;
  Number value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // "0x10" stops at the "x" after reading 0, and "1e400" is out of range for a double; both end
  // here and go on to strtod.
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<float> parseFloat32(std::string_view text) {
  if (auto plain = parsePlainDecimal<float>(text)) return plain;
  if (!looksNumeric(text)) return std::nullopt;
  // strtof_l needs a terminated string, which a string_view does not promise.
  const std::string copy(text);
  char* end = nullptr;
  const float value = strtof_l(copy.c_str(), &end, cLocale());
  // "12px" stops at the "p" and is refused. An overflowing number such as "1e99" is consumed whole
  // and comes back as infinity.
  if (end != copy.c_str() + copy.size()) return std::nullopt;
  return value;
}

std::optional<double> parseFloat64(std::string_view text) {
  if (auto plain = parsePlainDecimal<double>(text)) return plain;
  if (!looksNumeric(text)) return std::nullopt;
  const std::string copy(text);
  char* end = nullptr;
  const double value = strtod_l(copy.c_str(), &end, cLocale());
  if (end != copy.c_str() + copy.size()) return std::nullopt;
  return value;
}

std::optional<std::int64_t> parseInt64(std::string_view text) {
  if (!text.empty() && text.front() == '+') {
    // from_chars knows no plus sign, so it is removed by hand; without the check on the next line
    // "+-5" would read as -5.
    text.remove_prefix(1);
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) return std::nullopt;
  }
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // "1920.0" stops at the point, and 9223372036854775808 is out of range; both give nullopt
  // instead of a rounded or clamped value.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<std::int32_t> parseInt32(std::string_view text) {
  const auto wide = parseInt64(text);
  if (!wide || *wide < INT32_MIN || *wide > INT32_MAX) return std::nullopt;
  return static_cast<std::int32_t>(*wide);
}

std::string formatFloat(float value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  std::array<char, 64> buffer{};
  // Without a precision, to_chars writes the shortest text that reads back as the same float: 0.1f
  // gives "0.1", where widening to double first would give many more digits.
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  return std::string(buffer.data(), result.ptr);
}

std::string formatDouble(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  std::array<char, 64> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  return std::string(buffer.data(), result.ptr);
}

}  // namespace oblanto
