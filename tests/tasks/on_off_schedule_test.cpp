/*
 * Checks the path from a JSON week of on and off times to the power tool's arguments and the next
 * dates. parseSchedules makes day records from the JSON, an OnOffScheduleClock holds one moment
 * and zone and answers questions about such a list, and planOnOffSchedule gathers the on and off
 * answers in one plan. The tests set the moment and the zone themselves, so the results do not
 * hang on the machine's clock.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tasks/model/on_off_schedule.h"

namespace oblanto {
namespace {

using nlohmann::json;
using OffMethod = OnOffScheduleDay::OffMethod;
using Args = std::vector<std::string>;

// Dereferences the lookup, so the machine running the tests needs data for this zone.
TimeZone berlin() { return *TimeZone::named("Europe/Berlin"); }

// 14 December 2026 is a Monday.
TimePoint at(int day, int hour, int minute, int second = 0) {
  // The 16th is thus a Wednesday and the 21st the next Monday. Berlin has no clock change in
  // December, so a week on is the same local time.
  return berlin().fromLocal(LocalDateTime{2026, 12, day, hour, minute, second});
}

OnOffScheduleClock clockAt(int day, int hour, int minute, int second = 0) {
  return {at(day, hour, minute, second), berlin()};
}

OnOffScheduleDay on(Weekday day, const char* time) { return {day, std::string(time), std::nullopt, OffMethod::none}; }

TEST(OnOffScheduleParsing, KeysAndTheirSpellings) {
  // An on time needs "…fromon" to be the boolean true and "…from" to be a text. An off time needs
  // a known mode and a "…to". Each day below keeps or breaks one of these conditions.
  const auto days = parseSchedules(json{
      {"mondayfromon", false},        {"mondayfrom", "08:00"},    {"mondaytomode", "off"},  // no on, no "to"
      {"tuesdayfromon", true},        {"tuesdayfrom", "07:30"},   {"tuesdaytomode", "off"},    {"tuesdayto", "22:00"},
      {"wednesdayfromon", true},      {"wednesdayfrom", "07:30"}, {"wednesdaytomode", "Off"},  {"wednesdayto", "22:00"},
      {"thursdaytomode", "shutdown"}, {"thursdayto", "22:00"},  // no such mode
      {"fridaytomode", "reset"},      {"fridayto", "23:00"},      {"saturdaytomode", "sleep"}, {"saturdayto", "20:15"},
      {"saturdayfromon", "true"},     {"saturdayfrom", "09:00"},  {"sundayfromon", true},      {"sundayfrom", 900}});
  // "off" becomes shutdown and "reset" restart. Wednesday's "Off" is not a known spelling, so only
  // its on time stays. Saturday's "true" is a text and Sunday's 900 a number, so neither gives an
  // on time. The days come in weekday order, though the JSON object sorts its keys by letter.
  const std::vector<OnOffScheduleDay> expected = {
      {Weekday::tuesday, "07:30", "22:00", OffMethod::shutdown},
      {Weekday::wednesday, "07:30", std::nullopt, OffMethod::none},
      {Weekday::friday, std::nullopt, "23:00", OffMethod::restart},
      {Weekday::saturday, std::nullopt, "20:15", OffMethod::sleep},
  };
  EXPECT_EQ(days, expected);
}

TEST(OnOffScheduleParsing, ATimeThatIsNotHourAndMinuteDropsItsDayOnly) {
  // Hours and minutes need two digits each and must be in range: "7:30" fails on its length,
  // "25:00" and "07:60" on their values.
  for (const char* bad : {"25:00", "7:30", "07:60", "07:30:00", "-o", "07;30", ""}) {
    // The bad time serves once as an on time and once as an off time, with a good Tuesday between
    // that has to survive.
    const auto days = parseSchedules(json{{"mondayfromon", true},
                                          {"mondayfrom", bad},
                                          {"tuesdayfromon", true},
                                          {"tuesdayfrom", "08:00"},
                                          {"wednesdaytomode", "off"},
                                          {"wednesdayto", bad}});
    ASSERT_EQ(days.size(), 1u) << bad;
    EXPECT_EQ(days[0].day, Weekday::tuesday) << bad;
  }
  // A value that is no object gives an empty list, not an error.
  EXPECT_TRUE(parseSchedules(json::array()).empty());
}

TEST(OnOffScheduleLetters, TheToolsLettersInListOrder) {
  // T and S already stand for Tuesday and Saturday, so Thursday is R and Sunday is U. Names match
  // in lower case only, and an unknown one gives an empty text.
  EXPECT_EQ(pmSetWeekdayLetter("thursday"), "R");
  EXPECT_EQ(pmSetWeekdayLetter("sunday"), "U");
  EXPECT_EQ(pmSetWeekdayLetter("Sunday"), "");
  // With true only days that have an on time count, so Friday's off time adds no letter.
  EXPECT_EQ(pmSetWeekdays({on(Weekday::monday, "07:30"),
                           on(Weekday::thursday, "07:30"),
                           {Weekday::friday, std::nullopt, "22:00", OffMethod::shutdown}},
                          true),
            "MR");
}

struct NextOn {
  // Ends up in the test's name, so it may hold only letters, digits and underscores and must
  // differ from row to row.
  const char* name;
  std::vector<OnOffScheduleDay> list;
  int day, hour, minute;
  Args arguments;
  TimePoint next;
};

class NextOnEvents : public ::testing::TestWithParam<NextOn> {};

TEST_P(NextOnEvents, ArgumentsAndDate) {
  const NextOn& c = GetParam();
  const auto clock = clockAt(c.day, c.hour, c.minute);
  // The arguments and the date are worked out by separate calls, and each row checks that both
  // settle on the same event.
  EXPECT_EQ(clock.onTimesArguments(c.list), c.arguments);
  EXPECT_EQ(clock.nextDate(c.list, true), c.next);
}

const std::vector<OnOffScheduleDay> kMondayAndWednesday = {on(Weekday::monday, "08:00"),
                                                           on(Weekday::wednesday, "09:00")};

// The arguments carry one time for all their days, that of the next event. On Wednesday at 08:00
// this is today's 09:00, so the row expects "MW" with 09:00:00, though Monday's own time is 08:00.
INSTANTIATE_TEST_SUITE_P(
    Table, NextOnEvents,
    ::testing::Values(
        // Wednesday 10:00: today's wake has passed, the next is Monday; today is left out.
        NextOn{"afterTodaysTime", kMondayAndWednesday, 16, 10, 0, Args{"wakeorpoweron", "M", "08:00:00"}, at(21, 8, 0)},
        NextOn{"beforeTodaysTime", kMondayAndWednesday, 16, 8, 0, Args{"wakeorpoweron", "MW", "09:00:00"},
               at(16, 9, 0)},
        // One on time only: it is the next one even when today's has passed, a week on.
        NextOn{"singleOnTime",
               {on(Weekday::wednesday, "09:00")},
               16,
               10,
               0,
               Args{"wakeorpoweron", "W", "09:00:00"},
               at(23, 9, 0)},
        // The current minute counts as passed.
        NextOn{"equalMinute", kMondayAndWednesday, 16, 9, 0, Args{"wakeorpoweron", "M", "08:00:00"}, at(21, 8, 0)},
        // Monday 06:00, Monday to Friday at 07:30.
        NextOn{"workdays",
               {on(Weekday::monday, "07:30"), on(Weekday::tuesday, "07:30"), on(Weekday::wednesday, "07:30"),
                on(Weekday::thursday, "07:30"), on(Weekday::friday, "07:30")},
               14,
               6,
               0,
               Args{"wakeorpoweron", "MTWRF", "07:30:00"},
               at(14, 7, 30)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OnOffPlan, TheSpecExampleWeek) {
  std::vector<OnOffScheduleDay> week;
  for (Weekday d : {Weekday::monday, Weekday::tuesday, Weekday::wednesday, Weekday::thursday, Weekday::friday})
    week.push_back(on(d, "07:30"));
  // Only Monday gets an off time, so the off arguments name M alone while the on arguments name
  // all five days.
  week[0].offTime = "22:00";
  week[0].offMethod = OffMethod::shutdown;
  const OnOffPlan plan = planOnOffSchedule(week, clockAt(14, 6, 0));
  EXPECT_EQ(plan.onArguments, (Args{"wakeorpoweron", "MTWRF", "07:30:00"}));
  EXPECT_EQ(plan.offArguments, (Args{"shutdown", "M", "22:00:00"}));
  EXPECT_EQ(plan.wakeAt, at(14, 7, 30));
  EXPECT_EQ(plan.offMethod, OffMethod::shutdown);
  EXPECT_EQ(plan.offAt, at(14, 22, 0));

  // After Monday's off time the next off event is a week on; Tuesday wakes next.
  const OnOffPlan late = planOnOffSchedule(week, clockAt(14, 23, 0));
  // At 23:00 on Monday the 14th both of that day's times have passed. The wake moves to Tuesday
  // the 15th, but the only off time comes round again on the 21st.
  EXPECT_EQ(late.wakeAt, at(15, 7, 30));
  EXPECT_EQ(late.offAt, at(21, 22, 0));
}

TEST(OnOffPlan, AnOffRecordWithoutTimeOrMethodGivesNoOffEvent) {
  // The method is set but the time is not, and that alone keeps the off event out. The on side is
  // planned all the same.
  const std::vector<OnOffScheduleDay> list = {{Weekday::monday, "07:00", std::nullopt, OffMethod::shutdown}};
  const OnOffPlan plan = planOnOffSchedule(list, clockAt(14, 6, 0));
  EXPECT_FALSE(plan.offArguments);
  EXPECT_FALSE(plan.offAt);
  EXPECT_TRUE(plan.wakeAt);
}

TEST(OnOffScheduleClock, TodaysDatesAndTheNextOffDay) {
  const auto clock = clockAt(16, 10, 0);
  const OnOffScheduleDay wednesday{Weekday::wednesday, "07:00", "21:30", OffMethod::sleep};
  EXPECT_EQ(clock.todayName(), "wednesday");
  EXPECT_EQ(clock.todayDate(wednesday, false), at(16, 21, 30));
  // It is 10:00 and 07:00 has passed, yet the date is still today's: todayDate does not look ahead
  // as nextDate does. Its flag picks the on time when true and the off time when false.
  EXPECT_EQ(clock.todayDate(wednesday, true), at(16, 7, 0));
  // Null means that the list has no record for today, so callers have to test the pointer.
  EXPECT_EQ(clock.todaySchedule({on(Weekday::monday, "07:00")}), nullptr);
  EXPECT_EQ(clock.offTimesArguments({wednesday}), (Args{"sleep", "W", "21:30:00"}));
}

}  // namespace
}  // namespace oblanto
