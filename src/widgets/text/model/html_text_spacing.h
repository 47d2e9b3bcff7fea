#pragma once

#include <string>

namespace oblanto {

// The spacing an HTML text asks for anywhere in its fragment, markup included: one letter
// spacing and one extra word spacing (both in pixels, used as kern) and one line height factor
// for every paragraph.
struct HtmlTextSpacing {
  double letter = 0;
  double word = 0;
  double lineHeightFactor = 1.0;
};

// The regular expressions the spacing is read with (ECMAScript syntax).
struct HtmlSpacingPatterns {
  std::string letterRem = R"(letter-spacing: -?[0-9]*\.[0-9]*rem)";
  std::string letterPx = R"(letter-spacing: -?[0-9]*px)";
  std::string wordRem = R"(word-spacing: -?[0-9]*\.[0-9]*rem)";
  std::string wordPx = R"(word-spacing: -?[0-9]*px)";
  std::string lineHeight = R"(line-height: [0-9]*%)";
};

// Letter and word spacing: the first rem value that gives a non-zero kern (rem times the rem
// unit, rounded), else the first non-zero whole px value; the line height: the last whole percent,
// never below the smallest positive double. A pattern that does not compile is logged as
// "bad regex" and leaves every value at its start.
HtmlTextSpacing htmlTextSpacing(const std::string& fragment, double remUnit, const HtmlSpacingPatterns& patterns = {});

}  // namespace oblanto
