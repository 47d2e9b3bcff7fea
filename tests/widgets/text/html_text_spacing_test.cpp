/*
 * Checks how letter spacing, word spacing and line height are searched for in the raw text of a
 * fragment, without regard to its elements. Spacings come out as whole pixels, the line height as
 * a factor that is 1 when none is readable. The patterns can be passed in, which the last test
 * uses to make one fail.
 */
#include <gtest/gtest.h>

#include <limits>

#include "support/log_lines.h"
#include "widgets/text/model/html_text_spacing.h"

namespace oblanto {
namespace {

constexpr double kRem1920 = 19.2;

TEST(HtmlTextSpacing, LetterAndWordSpacingFromRemOrWholePx) {
  struct Case {
    const char* fragment;
    double remUnit;
    double letter, word;
  };
  // At 19.2 pixels per rem, 0.1rem is 1.92 and becomes 2, and 0.2rem is 3.84 and becomes 4. A rem
  // value that rounds to 0 does not count as found, so the search goes on to the next one and then
  // to px.
  const Case cases[] = {
      {"<span style=\"letter-spacing: 0.1rem;\">x</span>", kRem1920, 2, 0},  // 1.92 rounded
      {"letter-spacing: 0.01rem; letter-spacing: 3px;", kRem1920, 3, 0},     // 0.192 rounds to 0, px still taken
      {"letter-spacing: 3px", kRem1920, 3, 0},
      {"letter-spacing: 1.5px", kRem1920, 0, 0},  // px takes no decimal point
      {"letter-spacing: 0.01rem; letter-spacing: 0.2rem; letter-spacing: 0.3rem", kRem1920, 4, 0},  // first non-zero
      {"letter-spacing: 5px; letter-spacing: 0.1rem", kRem1920, 2, 0},  // rem before px, wherever it stands
      {"letter-spacing: -0.1rem", kRem1920, -2, 0},
      {"letter-spacing: 0.05rem", 10, 1, 0},  // halves away from zero
      {"letter-spacing: -0.05rem", 10, -1, 0},
      {"letter-spacing: .rem; letter-spacing: -px; letter-spacing: 4px", kRem1920, 4, 0},  // unreadable ones skipped
      {"letter-spacing:0.1rem; letter-spacing:  3px", kRem1920, 0, 0},                     // the prefix is exact
      {"<p style=\"word-spacing: 2px; letter-spacing: 1px\">a b</p>", kRem1920, 1, 2},
      {"word-spacing: 0.5rem", kRem1920, 0, 10},
      {"no spacing at all", kRem1920, 0, 0},
  };
  for (const Case& c : cases) {
    const HtmlTextSpacing s = htmlTextSpacing(c.fragment, c.remUnit);
    EXPECT_EQ(s.letter, c.letter) << c.fragment;
    EXPECT_EQ(s.word, c.word) << c.fragment;
    EXPECT_EQ(s.lineHeightFactor, 1.0) << c.fragment;
  }
}

TEST(HtmlTextSpacing, TheLastWholePercentLineHeightWins) {
  struct Case {
    const char* fragment;
    double factor;
  };
  // The percentage is divided by 100, and a later value replaces an earlier one. A text of 0%
  // gives the smallest positive double, so the factor stays above zero.
  const Case cases[] = {
      {"line-height: 150%", 1.5},
      {"line-height: 150%; line-height: 80%", 0.8},
      {"line-height: 0%", std::numeric_limits<double>::denorm_min()},  // never 0
      {"line-height: %; line-height: 120%; line-height: %", 1.2},      // empty values skipped
      {"line-height: 99999999999999999999%", 1.0},                     // not a whole number that fits
      {"line-height: 1.5; line-height: 150.5%", 1.0},                  // neither is a whole percent
  };
  for (const Case& c : cases) EXPECT_EQ(htmlTextSpacing(c.fragment, kRem1920).lineHeightFactor, c.factor) << c.fragment;
}

TEST(HtmlTextSpacing, APatternThatDoesNotCompileLeavesEveryValueAtItsStart) {
  testing::LogLines log;
  HtmlSpacingPatterns broken;
  // The bracket is never closed, so this pattern cannot compile. The other patterns keep their
  // defaults.
  broken.wordPx = "word-spacing: ([0-9";
  const HtmlTextSpacing s =
      htmlTextSpacing("letter-spacing: 3px; word-spacing: 2px; line-height: 150%", kRem1920, broken);
  // The letter spacing and line height are readable here, yet they stay at their start values too:
  // one bad pattern stops the whole search.
  EXPECT_EQ(s.letter, 0);
  EXPECT_EQ(s.word, 0);
  EXPECT_EQ(s.lineHeightFactor, 1.0);
  EXPECT_EQ(log.count("error bad regex"), 1);
}

}  // namespace
}  // namespace oblanto
