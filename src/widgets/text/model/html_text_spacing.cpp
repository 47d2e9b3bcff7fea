/*
 * Reads letter spacing, word spacing and line height out of an HTML fragment by regular
 * expressions, without parsing the markup. htmlTextSpacing compiles the patterns, then
 * forEachValue hands the number text of each match to a callback, which converts it and decides
 * whether to go on. Letter and word spacing stop at the first non-zero value, while the line
 * height runs through to the last.
 */
#include "widgets/text/model/html_text_spacing.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <regex>
#include <string_view>

#include "base/logging/log.h"

namespace oblanto {
namespace {

// The whole text as a decimal number; no leading white space, nothing after it.
std::optional<double> wholeDecimal(std::string_view text) {
  // The fixed format takes no exponent, so "1e3" is refused for its rest, and a lone "." is no
  // number.
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<long long> wholeInteger(std::string_view text) {
  long long value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The number between the prefix and the unit of every match, in order.
template <typename Each>
void forEachValue(const std::string& fragment, const std::regex& pattern, std::string_view prefix,
                  std::string_view unit, Each each) {
  for (std::sregex_iterator it(fragment.begin(), fragment.end(), pattern), end; it != end; ++it) {
    std::string_view match(fragment.data() + it->position(0), static_cast<std::size_t>(it->length(0)));
    // Prefix and unit are removed by length, not compared; a caller's own pattern may match less
    // than both, and cutting that would run past the view.
    if (match.size() < prefix.size() + unit.size()) continue;
    match.remove_suffix(unit.size());
    match.remove_prefix(prefix.size());
    if (!each(match)) return;
  }
}

// The first rem match giving a non-zero value, else the first px match giving one.
double spacing(const std::string& fragment, const std::regex& rem, const std::regex& px, std::string_view prefix,
               double remUnit) {
  double value = 0;
  forEachValue(fragment, rem, prefix, "rem", [&](std::string_view number) {
    // With a unit of 19.2, "0.05rem" is 0.96 and rounds to 1, which ends the search; "0.02rem" is
    // 0.384 and rounds to 0, so the next match is tried, and after the last one the px values.
    if (auto n = wholeDecimal(number)) value = std::round(*n * remUnit);
    return value == 0;
  });
  if (value != 0) return value;
  forEachValue(fragment, px, prefix, "px", [&](std::string_view number) {
    if (auto n = wholeDecimal(number)) value = *n;
    return value == 0;
  });
  return value;
}

}  // namespace

HtmlTextSpacing htmlTextSpacing(const std::string& fragment, double remUnit, const HtmlSpacingPatterns& patterns) {
  HtmlTextSpacing out;
  std::regex letterRem, letterPx, wordRem, wordPx, lineHeight;
  // All the patterns are compiled before any value is read, so a bad one cannot leave the result
  // half filled.
  try {
    letterRem = std::regex(patterns.letterRem);
    letterPx = std::regex(patterns.letterPx);
    wordRem = std::regex(patterns.wordRem);
    wordPx = std::regex(patterns.wordPx);
    lineHeight = std::regex(patterns.lineHeight);
  } catch (const std::regex_error&) {
    LOG_ERROR("bad regex");
    return out;
  }
  out.letter = spacing(fragment, letterRem, letterPx, "letter-spacing: ", remUnit);
  out.word = spacing(fragment, wordRem, wordPx, "word-spacing: ", remUnit);
  forEachValue(fragment, lineHeight, "line-height: ", "%", [&](std::string_view number) {
    if (auto n = wholeInteger(number))
      out.lineHeightFactor = std::max(static_cast<double>(*n) / 100.0, std::numeric_limits<double>::denorm_min());
    return true;
  });
  return out;
}

}  // namespace oblanto
