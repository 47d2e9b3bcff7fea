/*
 * Checks which schedule runs at a given moment, when one next starts and when the decision has to
 * be taken again. The functions under test take the time and the zone as arguments, so no clock is
 * involved and each row stands alone. Texts are Berlin wall-clock times unless UTC is passed,
 * which the daylight saving cases need to name an hour that occurs twice. Results are positions in
 * the list, so the order of entries matters.
 */
#include <gtest/gtest.h>

#include <vector>

#include "playback/model/schedule_decision.h"
#include "schedule_test_support.h"

namespace oblanto {
namespace {

using testing::berlin;
using testing::localTime;
using testing::schedule;

// Each entry is there to expose one rule. "tie" equals "morning" in priority, days and hours, so
// list position alone separates them; "off" has the highest priority and would win everywhere if
// its inactive flag were ignored.
std::vector<ScheduleType> weekSchedules() {
  std::vector<ScheduleType> list;
  // Runs all day: ends are otherwise exclusive, but with this end the last millisecond still
  // belongs to the window, as the final row of the table shows.
  list.push_back(schedule("base", 0, ".......", "00:00:00.000", "23:59:59.999"));
  list.push_back(schedule("morning", 5, "MTWTF..", "08:00:00.000", "12:00:00.000"));
  list.push_back(schedule("weekend", 5, ".....SS", "10:00:00.000", "18:00:00.000"));
  // Ends before it starts, so it runs past midnight and belongs to the day of its start. Friday's
  // window covers Saturday until 02:00.
  list.push_back(schedule("night", 3, "....F..", "22:00:00.000", "02:00:00.000"));
  list.push_back(schedule("tie", 5, "MTWTF..", "08:00:00.000", "12:00:00.000"));
  ScheduleType promo = schedule("promo", 9, ".......", "00:00:00.000", "23:59:59.999");
  promo.validFrom = parseTimestamp("2026-12-24T00:00:00.000");
  promo.validTo = parseTimestamp("2026-12-26T23:59:59.999");
  list.push_back(promo);
  ScheduleType off = schedule("off", 100, ".......", "00:00:00.000", "23:59:59.999");
  off.active = false;
  list.push_back(off);
  return list;
}

struct DecisionRow {
  const char* now;
  const char* winner;  // "" for none
};

// Turns the optional position into an id, with "" when no schedule runs.
std::string winnerId(const std::vector<ScheduleType>& list, const char* now) {
  auto winner = decideSchedule(list, localTime(now), berlin());
  return winner ? list[*winner].id : "";
}

TEST(ScheduleDecision, PrioritiesWeekdaysWindowsAndValidity) {
  const auto list = weekSchedules();
  const DecisionRow rows[] = {
      {"2026-12-16 07:59:59.999", "base"},     // Wednesday, before the morning
      {"2026-12-16 08:00:00.000", "morning"},  // start is inclusive; the tie goes to the earlier entry
      {"2026-12-16 11:59:59.999", "morning"},
      {"2026-12-16 12:00:00.000", "base"},     // end is exclusive
      {"2026-12-18 21:59:59.000", "base"},     // Friday
      {"2026-12-18 23:00:00.000", "night"},
      {"2026-12-19 01:00:00.000", "night"},    // after midnight: still Friday's window
      {"2026-12-19 02:00:00.000", "base"},
      {"2026-12-18 01:00:00.000", "base"},     // Thursday's night is not allowed
      {"2026-12-19 12:00:00.000", "weekend"},  // Saturday
      {"2026-12-20 17:59:59.999", "weekend"},  // Sunday
      {"2026-12-21 09:00:00.000", "morning"},  // Monday
      {"2026-12-23 23:59:59.999", "base"},     // promo not yet valid
      {"2026-12-24 00:00:00.000", "promo"},    // validFrom inclusive
      {"2026-12-26 23:59:59.999", "promo"},    // validTo inclusive
      {"2026-12-27 00:00:00.000", "base"},
      {"2026-12-31 23:59:59.999", "base"},     // last millisecond of the day
  };
  for (const auto& row : rows) EXPECT_EQ(winnerId(list, row.now), row.winner) << row.now;
}

TEST(ScheduleDecision, NoSchedulesOrNoneRunning) {
  EXPECT_FALSE(decideSchedule({}, localTime("2026-12-16 09:00"), berlin()));
  std::vector<ScheduleType> list{schedule("m", 1, "M......", "08:00:00.000", "09:00:00.000")};
  EXPECT_FALSE(decideSchedule(list, localTime("2026-12-16 08:30"), berlin()));  // Wednesday
}

TEST(ScheduleDecision, UnplayableElementFallsToTheNextCandidate) {
  const auto list = weekSchedules();
  const TimePoint now = localTime("2026-12-16 09:00");
  // Rejects the winner alone, so the decision moves to the next candidate instead of coming out
  // empty.
  auto playable = [&](std::size_t i) { return list[i].id != "morning"; };
  auto winner = decideSchedule(list, now, berlin(), playable);
  ASSERT_TRUE(winner);
  EXPECT_EQ(list[*winner].id, "tie");
  const auto candidates = scheduleCandidates(list, now, berlin());
  std::vector<std::string> ids;
  for (auto i : candidates) ids.push_back(list[i].id);
  // Highest priority first and equal priorities in list order; "promo" and "off" are no candidates
  // at all.
  EXPECT_EQ(ids, (std::vector<std::string>{"morning", "tie", "base"}));
}

// The times are given in UTC because local 02:30 is missing in spring and ambiguous in autumn.
// "early" lasts two real hours on the spring day and four on the autumn day, though its clock
// times are the same.
TEST(ScheduleDecision, DaylightSavingDays) {
  // 2026-03-29: 02:00 becomes 03:00. 2026-10-25: 03:00 becomes 02:00 (Europe/Berlin).
  std::vector<ScheduleType> list{schedule("base", 0, ".......", "00:00:00.000", "23:59:59.999"),
                                 schedule("early", 5, ".......", "01:00:00.000", "04:00:00.000"),
                                 schedule("repeat", 6, ".......", "02:15:00.000", "02:45:00.000")};
  const auto utc = TimeZone::utc();
  auto at = [&](const char* utcText) { return decideSchedule(list, localTime(utcText, utc), berlin()); };
  auto id = [&](const char* utcText) {
    auto w = at(utcText);
    return w ? list[*w].id : std::string();
  };
  // Spring: 01:00 local = 00:00Z; 03:30 local = 01:30Z; 04:00 local = 02:00Z.
  EXPECT_EQ(id("2026-03-28 23:59:00"), "base");
  EXPECT_EQ(id("2026-03-29 00:00:00"), "early");
  // 03:10 local, five minutes before the moved "repeat" window opens.
  EXPECT_EQ(id("2026-03-29 01:10:00"), "early");
  // A window lying in the skipped hour moves forward by the gap: 03:15 to 03:45 local.
  EXPECT_EQ(id("2026-03-29 01:30:00"), "repeat");
  EXPECT_EQ(id("2026-03-29 01:50:00"), "early");
  EXPECT_EQ(id("2026-03-29 02:00:00"), "base");
  // Autumn: the first 02:30 local is 00:30Z, the repeated one 01:30Z; the window takes the first.
  EXPECT_EQ(id("2026-10-25 00:30:00"), "repeat");
  // The second 02:30 does not run "repeat" again, so "early", which spans both, takes over.
  EXPECT_EQ(id("2026-10-25 01:30:00"), "early");
  EXPECT_EQ(id("2026-10-25 03:00:00"), "base");  // 04:00 local, after the longer night
}

TEST(NextStartDate, EarliestStartWithinEightDays) {
  const auto list = weekSchedules();
  auto find = [&](const char* id) {
    for (const auto& s : list)
      if (s.id == id) return s;
    return ScheduleType{};
  };
  const TimePoint now = localTime("2026-12-16 09:00");
  // The window already running does not count: at 09:00 the next start is tomorrow's.
  EXPECT_EQ(nextStartDate(find("morning"), now, berlin()), localTime("2026-12-17 08:00"));
  EXPECT_EQ(nextStartDate(find("weekend"), now, berlin()), localTime("2026-12-19 10:00"));
  EXPECT_EQ(nextStartDate(find("night"), now, berlin()), localTime("2026-12-18 22:00"));
  EXPECT_EQ(nextStartDate(find("promo"), now, berlin()), localTime("2026-12-24 00:00"));
  // The start is nearly 14 days away, beyond the span that is searched.
  EXPECT_FALSE(nextStartDate(find("promo"), localTime("2026-12-10 09:00"), berlin()));  // more than 8 days
  // The next start would be midnight on the 27th, after validTo has passed.
  EXPECT_FALSE(nextStartDate(find("promo"), localTime("2026-12-26 09:00"), berlin()));  // validity over
  EXPECT_FALSE(nextStartDate(find("off"), now, berlin()));
  EXPECT_EQ(nextStartDate(find("morning"), localTime("2026-12-16 07:00"), berlin()), localTime("2026-12-16 08:00"));
  // The whole list: the base starts at the next midnight, before everything else.
  EXPECT_EQ(nextStartDate(list, now, berlin()), localTime("2026-12-17 00:00"));
  EXPECT_FALSE(nextStartDate(std::vector<ScheduleType>{}, now, berlin()));
}

// 02:30 does not exist on this day. Moved by the missing hour it becomes 03:30 local, which is
// 01:30 UTC.
TEST(NextStartDate, SkippedStartTimeMovesForward) {
  const auto s = schedule("dst", 0, ".......", "02:30:00.000", "05:00:00.000");
  EXPECT_EQ(nextStartDate(s, localTime("2026-03-29 00:00"), berlin()), localTime("2026-03-29 01:30", TimeZone::utc()));
}

// One minute is the longest wait. At 09:00 nothing changes sooner, so the answer is 09:01; at
// 11:59:30 the winner's end at 12:00 comes before 12:00:30, and at 07:59:30 the start of "morning"
// at 08:00 comes first.
TEST(ScheduleBoundary, EarliestOfStartEndAndOneMinute) {
  const auto list = weekSchedules();
  const TimeZone& z = berlin();
  auto winner = [&](const char* now) { return decideSchedule(list, localTime(now), z); };
  EXPECT_EQ(nextScheduleBoundary(list, winner("2026-12-16 09:00"), localTime("2026-12-16 09:00"), z),
            localTime("2026-12-16 09:01"));
  EXPECT_EQ(nextScheduleBoundary(list, winner("2026-12-16 11:59:30"), localTime("2026-12-16 11:59:30"), z),
            localTime("2026-12-16 12:00"));
  EXPECT_EQ(nextScheduleBoundary(list, winner("2026-12-16 07:59:30"), localTime("2026-12-16 07:59:30"), z),
            localTime("2026-12-16 08:00"));
}

}  // namespace
}  // namespace oblanto
