#include "base/number_text.h"

#include <locale.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <type_traits>

#include "base/text.h"

namespace oblanto {
namespace {

// strtod under the "C" locale: the process locale must not change the decimal point.
locale_t cLocale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return locale;
}

// strtod also skips leading blanks; the values here are trimmed and a blank is no number.
bool looksNumeric(std::string_view text) { return !text.empty() && !isAsciiBlank(text.front()); }

// Digits with at most one point between digits ("12", "-0.25"), whose digits make an integer the
// type holds exactly, over a power of ten it holds exactly: one division then rounds as strtod
// does (both operands exact, IEEE division rounds once). Saves from_chars on the usual values.
template <typename Number>
std::optional<Number> exactShortDecimal(std::string_view text) {
  constexpr bool kFloat = std::is_same_v<Number, float>;
  constexpr std::uint64_t kExactInteger = std::uint64_t{1} << (kFloat ? 24 : 53);
  constexpr std::size_t kExactPowers = kFloat ? 11 : 23;  // 10^0 ... 10^10 (float), 10^22 (double)
  static constexpr std::array<Number, 23> kPowers = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                     1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                     1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  const bool negative = text.front() == '-';
  std::size_t i = negative ? 1 : 0;
  std::uint64_t digits = 0;
  std::size_t count = 0, point = std::string_view::npos;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      if (++count > 19) return std::nullopt;  // the integer could overflow
      digits = digits * 10 + static_cast<std::uint64_t>(c - '0');
    } else if (c == '.' && point == std::string_view::npos) {
      point = i;
    } else {
      return std::nullopt;
    }
  }
  const std::size_t first = negative ? 1 : 0;
  if (count == 0 || point == first || point == text.size() - 1) return std::nullopt;
  const std::size_t scale = point == std::string_view::npos ? 0 : text.size() - 1 - point;
  if (digits > kExactInteger || scale >= kExactPowers) return std::nullopt;
  const Number value = static_cast<Number>(digits) / kPowers[scale];
  return negative ? -value : value;
}

// The digits from `at` on, appended to `digits`; `at` ends past them. Two a step where there are
// two (half the steps, and the chain of multiplications a step waits for): the second is read only
// once the first is a digit, so never past the end of the text.
[[gnu::always_inline]] inline void readDigits(const char*& at, std::uint64_t& digits) {
  for (;;) {
    const unsigned high = static_cast<unsigned char>(at[0]) - unsigned{'0'};
    if (high > 9) return;
    const unsigned low = static_cast<unsigned char>(at[1]) - unsigned{'0'};
    if (low > 9) {
      digits = digits * 10 + high;
      ++at;
      return;
    }
    digits = digits * 100 + (high * 10 + low);
    at += 2;
  }
}

// Compiled into its two callers, each a call per number of a decode.
template <typename Number>
[[gnu::always_inline]] inline bool shortDecimal(const char* at, Number& number) {
  constexpr bool kFloat = std::is_same_v<Number, float>;
  constexpr std::uint64_t kExactInteger = std::uint64_t{1} << (kFloat ? 24 : 53);
  constexpr std::size_t kExactPowers = kFloat ? 11 : 23;
  static constexpr std::array<Number, 23> kPowers = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                     1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                     1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  if (isAsciiBlank(*at)) [[unlikely]] {
    do ++at;
    while (isAsciiBlank(*at));
  }
  const bool negative = *at == '-';
  at += negative;
  // The integer digits, then the fraction's, into one integer. More than 19 digits could overflow
  // it, and are left to the full rule.
  std::uint64_t digits = 0;
  const char* const first = at;
  readDigits(at, digits);
  const char* const whole = at;
  if (whole == first) return false;
  const char* fraction = at;
  if (*at == '.') {
    fraction = ++at;
    readDigits(at, digits);
    if (at == fraction) return false;
  }
  const auto scale = static_cast<std::size_t>(at - fraction);  // 0 without a point
  if (*at != '\0') [[unlikely]] {
    while (isAsciiBlank(*at)) ++at;
    if (*at != '\0') return false;
  }
  if (static_cast<std::size_t>(whole - first) + scale > 19 || digits > kExactInteger || scale >= kExactPowers)
    return false;
  const Number value = static_cast<Number>(digits) / kPowers[scale];
  number = negative ? -value : value;
  return true;
}

// A plain decimal number read exactly as strtod reads it, without copying the text; anything else
// (a sign "+", hexadecimal, "inf", "nan", out of range) is left to strtod.
template <typename Number>
std::optional<Number> parsePlainDecimal(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const char first = text.front() == '-' && text.size() > 1 ? text[1] : text.front();
  if (!((first >= '0' && first <= '9') || first == '.')) return std::nullopt;
  if (auto exact = exactShortDecimal<Number>(text)) return exact;
  Number value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

bool readShortDecimal32(const char* text, float& number) { return shortDecimal<float>(text, number); }
bool readShortDecimal64(const char* text, double& number) { return shortDecimal<double>(text, number); }

std::optional<float> parseFloat32(std::string_view text) {
  if (auto plain = parsePlainDecimal<float>(text)) return plain;
  if (!looksNumeric(text)) return std::nullopt;
  const std::string copy(text);
  char* end = nullptr;
  const float value = strtof_l(copy.c_str(), &end, cLocale());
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
    text.remove_prefix(1);
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) return std::nullopt;
  }
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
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

std::optional<double> leadingFloat64(std::string_view text) {
  const std::string copy(text);  // strtod needs the terminating zero
  char* end = nullptr;
  const double value = strtod_l(copy.c_str(), &end, cLocale());
  if (end == copy.c_str()) return std::nullopt;
  return value;
}

std::string formatFixed(double value, int decimals) {
  if (std::isnan(value)) return std::signbit(value) ? "-nan" : "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // The widest finite double has 309 digits before the point.
  std::array<char, 320 + 64> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed,
                                    std::clamp(decimals, 0, 60));
  return std::string(buffer.data(), result.ptr);
}

CLocaleInThisThread::CLocaleInThisThread() : previous_(uselocale(cLocale())) {}

CLocaleInThisThread::~CLocaleInThisThread() { uselocale(previous_); }

}  // namespace oblanto
