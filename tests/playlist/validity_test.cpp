/*
 * Checks how playlist validity windows are read from text and how they admit or refuse a moment,
 * with Europe/Berlin as the zone throughout. The window table sends each row's texts through the
 * parsers and applyValidityMode, then asks admits about one instant. Two further tests pin the
 * accepted date and time forms and the choice between daily and continuous. The dates have to be
 * parsed before the mode is applied, because the choice depends on whether both fall on the same
 * calendar day.
 */
#include <gtest/gtest.h>

#include "playlist/model/validity_type.h"

namespace oblanto {
namespace {

// The zone is looked up on the first call and kept in a function static, so the returned reference
// stays valid for the whole run.
const TimeZone& berlin() {
  static const TimeZone zone = *TimeZone::named("Europe/Berlin");
  return zone;
}

// Turns a Berlin wall-clock time into an instant, so the table rows can be read as local times. A
// time that occurs twice in autumn gives its first occurrence; the row for the second 02:15
// therefore adds an hour by hand.
TimePoint local(int y, int mo, int d, int h, int mi, int s = 0, int ms = 0) {
  return berlin().fromLocal(LocalDateTime{y, mo, d, h, mi, s, ms});
}

// A window as written in a node file.
struct Rule {
  // Null means that the node file lacks the value. The rules below are filled by position, so a
  // rule that gives only a mode needs four nullptr before it.
  const char* validFrom = nullptr;
  const char* validTo = nullptr;
  const char* playFrom = nullptr;
  const char* playTo = nullptr;
  const char* mode = nullptr;
};

// Parses only the texts the rule has; the other fields keep the defaults of ValidityType, which is
// how the rows with only a validFrom come to test the default play window.
ValidityType decode(const Rule& rule) {
  ValidityType v;
  if (rule.validFrom) v.validFrom = parseValidityDate(rule.validFrom, berlin());
  if (rule.validTo) v.validTo = parseValidityDate(rule.validTo, berlin());
  if (rule.playFrom) v.playFrom = parseValidityTime(rule.playFrom);
  if (rule.playTo) v.playTo = parseValidityTime(rule.playTo);
  // Filled only from a non-null pointer, since building a string_view from a null pointer is
  // undefined.
  std::optional<std::string_view> modeText;
  if (rule.mode) modeText = rule.mode;
  // Must follow the date parsing above. A failure is recorded but does not stop the row, so admits
  // is still checked.
  EXPECT_TRUE(applyValidityMode(v, modeText, berlin())) << "mode does not decode";
  return v;
}

// One row: the rule, the instant asked about and the expected answer of admits. The text in what
// only labels a failure.
struct Case {
  const char* what;
  Rule rule;
  TimePoint now;
  bool valid;
};

TEST(Validity, WindowTable) {
  // The play start is later than the play end, so the window runs across midnight: 23:30 and 05:00
  // are inside, 12:00 is outside.
  const Rule night{"2026-06-01T00:00:00.000", "2026-06-30T23:59:59.000", "22:00:00.000", "06:00:00.000"};
  const Rule office{"2026-06-01T00:00:00.000", "2026-06-30T00:00:00.000", "08:00:00.000", "18:00:00.000"};
  // The 10:00 in both dates does not limit the hours: 08:00 on the first day and 20:00 on the last
  // day are expected to be valid.
  const Rule threeDays{"2026-06-01T10:00:00.000", "2026-06-03T10:00:00.000", nullptr, nullptr, "continuous"};
  // 3 June lies between the two dates, so the rows with reversed bounds would pass if the bounds
  // were silently swapped. They must refuse in both modes.
  const Rule reversedContinuous{"2026-06-05T00:00:00.000", "2026-06-01T00:00:00.000", nullptr, nullptr,
                                "continuous"};
  const Rule reversedDaily{"2026-06-05T00:00:00.000", "2026-06-01T00:00:00.000", nullptr, nullptr, "daily"};
  // Has no play times, so it tests the defaults. On 25 October 2026 the day lasts 25 hours: 23:30
  // comes more than 24 hours after midnight and must still be inside.
  const Rule onlyFrom{"2026-06-01T00:00:00.000"};
  // 02:30 does not exist on 29 March 2026. The rows at 03:15 (refused) and 03:45 (admitted)
  // enclose the moved start.
  const Rule dstSpring{nullptr, nullptr, "02:30:00.000", "04:00:00.000"};
  // 02:30 occurs twice on 25 October 2026. The first 02:15 comes before the first 02:30; the
  // second 02:15 comes 45 minutes after it and is refused.
  const Rule dstAutumnEarly{nullptr, nullptr, "00:00:00.000", "02:30:00.000"};
  const Rule noMillis{"2026-06-10T10:00:00", "2026-06-20T18:00:00"};

  const Case cases[] = {
      // The day's default play window starts one millisecond after midnight.
      {"midnight exactly", onlyFrom, local(2026, 6, 2, 0, 0, 0, 0), false},
      {"just after midnight", onlyFrom, local(2026, 6, 2, 0, 0, 0, 1), true},
      {"last millisecond of the day", onlyFrom, local(2026, 6, 2, 23, 59, 59, 999), true},
      {"before validFrom", onlyFrom, local(2026, 5, 31, 12, 0), false},

      {"night window, late evening", night, local(2026, 6, 10, 23, 30), true},
      {"night window, early morning", night, local(2026, 6, 10, 5, 0), true},
      {"night window, noon", night, local(2026, 6, 10, 12, 0), false},
      {"night window, after validTo", night, local(2026, 7, 1, 1, 0), false},

      // Daily play times hold on every day of the range, not only on the day of reading.
      {"office hours, later day, opening", office, local(2026, 6, 20, 8, 0), true},
      {"office hours, later day, noon", office, local(2026, 6, 20, 12, 0), true},
      {"office hours, later day, closing", office, local(2026, 6, 20, 18, 0), true},
      {"office hours, after closing", office, local(2026, 6, 20, 18, 0, 0, 1), false},
      {"office hours, before opening", office, local(2026, 6, 20, 7, 59, 59, 999), false},

      // Continuous: on the first day only the play start counts, on the last day only the end.
      {"continuous, day before", threeDays, local(2026, 5, 31, 12, 0), false},
      {"continuous, first day early", threeDays, local(2026, 6, 1, 8, 0), true},
      {"continuous, middle day", threeDays, local(2026, 6, 2, 3, 0), true},
      {"continuous, last day evening", threeDays, local(2026, 6, 3, 20, 0), true},
      {"continuous, day after", threeDays, local(2026, 6, 4, 12, 0), false},

      {"continuous, reversed bounds", reversedContinuous, local(2026, 6, 3, 12, 0), false},
      {"daily, reversed bounds", reversedDaily, local(2026, 6, 3, 12, 0), false},

      // Bounds without milliseconds are read, not dropped.
      {"no millis, before validFrom", noMillis, local(2026, 6, 9, 12, 0), false},
      {"no millis, inside", noMillis, local(2026, 6, 15, 12, 0), true},
      {"no millis, after validTo", noMillis, local(2026, 6, 21, 12, 0), false},

      // Spring forward (02:00 -> 03:00): a play start in the gap moves to after the gap.
      {"spring day, before the moved start", dstSpring, local(2026, 3, 29, 3, 15), false},
      {"spring day, after the moved start", dstSpring, local(2026, 3, 29, 3, 45), true},
      {"spring day, after the end", dstSpring, local(2026, 3, 29, 4, 0, 0, 1), false},
      // Fall back (03:00 -> 02:00): a repeated end time ends at its first occurrence.
      {"autumn day, first 02:15", dstAutumnEarly, berlin().fromLocal({2026, 10, 25, 2, 15}), true},
      {"autumn day, second 02:15", dstAutumnEarly, berlin().fromLocal({2026, 10, 25, 2, 15}) + std::chrono::hours(1),
       false},
      {"autumn day, late evening", onlyFrom, local(2026, 10, 25, 23, 30), true},
  };
  for (const Case& c : cases) {
    // Set before decode runs, so a mode failure inside decode names its row too.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(decode(c.rule).admits(c.now, berlin()), c.valid);
  }
}

// The letters between date and time only separate them; the zone is the one passed in. Seconds are
// required, milliseconds may be left out, and a blank is no separator.
TEST(Validity, DatesReadWithZoneWordsAndWithoutMilliseconds) {
  const auto expected = local(2026, 6, 1, 10, 0);
  EXPECT_EQ(parseValidityDate("2026-06-01T10:00:00.000", berlin()), expected);
  EXPECT_EQ(parseValidityDate("2026-06-01CEST10:00:00.000", berlin()), expected);
  // AEST is far from Berlin time, yet the instant is the same as with T.
  EXPECT_EQ(parseValidityDate("2026-06-01AEST10:00:00.000", berlin()), expected);
  EXPECT_EQ(parseValidityDate("2026-06-01T10:00:00", berlin()), expected);
  EXPECT_EQ(parseValidityDate("2026-06-01T10:00:00.250", berlin()), expected + std::chrono::milliseconds(250));
  EXPECT_FALSE(parseValidityDate("2026-06-01 10:00:00.000", berlin()));
  EXPECT_FALSE(parseValidityDate("2026-06-01T10:00", berlin()));
  EXPECT_FALSE(parseValidityDate("tomorrow", berlin()));
  EXPECT_FALSE(parseValidityDate("", berlin()));

  EXPECT_EQ(parseValidityTime("08:30:00.000"), (TimeOfDay{8, 30, 0, 0}));
  EXPECT_EQ(parseValidityTime("23:59:59.999"), (TimeOfDay{23, 59, 59, 999}));
  // Play times are stricter than dates: without milliseconds they are refused.
  EXPECT_FALSE(parseValidityTime("08:30:00"));
  EXPECT_FALSE(parseValidityTime("24:00:00.000"));
}

TEST(Validity, ModeRule) {
  struct ModeCase {
    Rule rule;
    bool decodes;
    // The mode left in the value afterwards. It stays unset when no mode is given for an open
    // range, and also when the text is refused.
    std::optional<ValidityMode> expected;
  };
  const ModeCase cases[] = {
      // Same calendar day: daily, and the mode text is not read at all.
      {{"2026-06-01T08:00:00.000", "2026-06-01T20:00:00.000", nullptr, nullptr, "continuous"}, true, ValidityMode::daily},
      {{"2026-06-01T08:00:00.000", "2026-06-01T20:00:00.000", nullptr, nullptr, "weekly"}, true, ValidityMode::daily},
      {{"2026-06-01T08:00:00.000", "2026-06-02T20:00:00.000", nullptr, nullptr, "continuous"}, true,
       ValidityMode::continuous},
      {{"2026-06-01T08:00:00.000", "2026-06-02T20:00:00.000", nullptr, nullptr, "daily"}, true, ValidityMode::daily},
      {{"2026-06-01T08:00:00.000"}, true, std::nullopt},
      {{"2026-06-01T08:00:00.000", nullptr, nullptr, nullptr, "Daily"}, false, std::nullopt},
      {{nullptr, nullptr, nullptr, nullptr, "weekly"}, false, std::nullopt},
  };
  for (const auto& c : cases) {
    ValidityType v;
    if (c.rule.validFrom) v.validFrom = parseValidityDate(c.rule.validFrom, berlin());
    if (c.rule.validTo) v.validTo = parseValidityDate(c.rule.validTo, berlin());
    std::optional<std::string_view> text;
    if (c.rule.mode) text = c.rule.mode;
    SCOPED_TRACE(c.rule.mode ? c.rule.mode : "-");
    // The return value and the stored mode are checked separately: "Daily" fails because of its
    // capital letter, while "weekly" passes when both dates share a day.
    EXPECT_EQ(applyValidityMode(v, text, berlin()), c.decodes);
    EXPECT_EQ(v.mode, c.expected);
  }
}

}  // namespace
}  // namespace oblanto
