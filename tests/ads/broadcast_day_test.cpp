/*
 * Builds order files as XML text, plans single days from them with planBroadcastDay and checks the
 * elements that come out. The XML goes through requestFor, which decodes it, accepts the positions
 * of the player's groups and ties orders, day, zone and clock into one request. The plans are
 * expected to open and close with an image fill, with the loops of the group's window between
 * them, so the tests read the loops from index 1 to the last but one. Some tests edit the XML by
 * replacing literal text, so the wording of the builders and those edits must change together.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

#include "ads/model/broadcast_day.h"
#include "support/coreutils_date.h"
#include "support/log_lines.h"

namespace oblanto {
namespace {

using std::chrono::seconds;
using testing::byDate;

// Reads the whole fixture into one string. A file that does not open gives an empty string here,
// and the failure shows up only later, when withWindow finds nothing to replace.
std::string fixture() {
  std::ifstream in(OBLANTO_FIXTURES_DIR "/ads/broadcast.xml");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Replaces the first window with exactly this text. If the fixture spells it differently, find
// returns npos and replace throws std::out_of_range, so the fixture's 06:00 to 22:00 window has to
// stay as written.
std::string withWindow(std::string xml, const std::string& from, const std::string& to) {
  const std::string window = "<dayFrom>06:00</dayFrom><dayTo>22:00</dayTo>";
  xml.replace(xml.find(window), window.size(), "<dayFrom>" + from + "</dayFrom><dayTo>" + to + "</dayTo>");
  return xml;
}

const PlayerGroups kLobby{{"dg-east"}, {"pg-lobby"}};

// Decodes the XML in the given zone and accepts positions with a callback that turns none away, so
// what a plan leaves out was dropped by the group match or by the planner. The request holds the
// clock by address: the clock must outlive the planning call. A decoding error is recorded by the
// EXPECT, which does not stop the function before value() is taken.
PlanRequest requestFor(const std::string& xml, const TimeZone& zone, CalendarDay day, const Clock& clock,
                       PlayerGroups groups = kLobby) {
  auto decoded = decodeOrderPositions(xml, OrderFileContext{std::nullopt, zone});
  EXPECT_TRUE(decoded) << decoded.description();
  auto orders = std::make_shared<const OrderPositions>(std::move(decoded).value());
  PlanRequest r;
  r.orders = orders;
  r.groups = groups;
  r.positions = acceptPositions(*orders, groups, [](OrderPosition&) { return true; });
  r.day = day;
  r.zone = zone;
  r.clock = &clock;
  return r;
}

// The element must already have a playback date, since it is dereferenced unchecked. Seconds are
// rounded to the nearest millisecond, not truncated, so a product that lands just below a whole
// number does not end a millisecond early and break the back-to-back checks.
TimePoint endOf(const AdschedulerElement& e) {
  return *e.playbackDate + std::chrono::milliseconds(std::llround(e.position->mediaDuration * 1000));
}

// Reduces a plan to one string, so two builds can be compared whole with a single EXPECT_EQ.
std::string digestOf(const DayPlan& plan, const TimeZone& zone) { return planDigest(planLines(plan.elements, zone)); }

// Compares the plan with instants that byDate works out separately from local date texts. The days
// are a Sunday, a Saturday and Mondays, so the weekday rule of the news is tried both ways.
TEST(BroadcastDay, LoopsLieInTheWindowOfTheLocalDateInEveryZone) {
  struct Case {
    const char* zone;
    CalendarDay day;
    const char* from;
    const char* to;
    bool news;  // the news plays Monday to Friday
    bool loops = true;
  };
  // This instant lies in November 2023, on none of the planned days: the day has to come from the
  // request and not from the clock.
  const ManualClock anyTime(TimePoint(seconds(1700000000)));
  for (const auto& c : std::vector<Case>{
           {"Europe/Berlin", {2025, 3, 30}, "06:00", "22:00", false},  // a Sunday of 23 hours
           {"America/New_York", {2025, 3, 10}, "06:00", "22:00", true},
           {"Pacific/Auckland", {2025, 3, 10}, "06:00", "21:53", true},
           {"Asia/Kolkata", {2025, 3, 8}, "00:00", "23:59", false},
           {"UTC", {2025, 3, 10}, "22:00", "06:00", true, false},  // an end before the start: no loop
       }) {
    SCOPED_TRACE(c.zone);
    const TimeZone zone = *TimeZone::named(c.zone);
    const std::string xml = withWindow(fixture(), c.from, c.to);
    const DayPlan plan = planBroadcastDay(requestFor(xml, zone, c.day, anyTime));
    char date[16];
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", c.day.year, c.day.month, c.day.day);
    const TimePoint midnight = byDate(c.zone, std::string(date) + " 00:00");
    const TimePoint loopsStart = byDate(c.zone, std::string(date) + " " + c.from);
    const TimePoint loopsEnd = byDate(c.zone, std::string(date) + " " + c.to);
    // The next midnight is asked for by date, because adding 86400 s would be wrong on 30 March in
    // Berlin. That day has 82800 s, and its opening fill up to 06:00 lasts five hours, not six.
    const TimePoint nextMidnight = byDate(c.zone, std::string(date) + " 00:00 tomorrow");
    ASSERT_GE(plan.elements.size(), 2u);
    const auto& opening = plan.elements.front();
    const auto& closing = plan.elements.back();
    EXPECT_EQ(opening.position->id, "IMAGEFILL");
    EXPECT_EQ(*opening.playbackDate, midnight);
    EXPECT_EQ(endOf(opening), c.loops ? loopsStart : loopsStart);
    EXPECT_EQ(closing.position->id, "IMAGEFILL");
    EXPECT_EQ(endOf(closing), nextMidnight);
    // Each start must equal the previous end exactly, so a gap and an overlap both fail. ASSERT
    // stops at the first break, which would otherwise repeat down the day.
    for (std::size_t i = 1; i < plan.elements.size(); ++i)
      ASSERT_EQ(*plan.elements[i].playbackDate, endOf(plan.elements[i - 1])) << "back to back at " << i;
    // The loops cover the window to its end: the last spot starts inside it and may run over, but
    // is not dropped for that.
    if (c.loops) {
      const auto& first = plan.elements[1];
      const auto& last = plan.elements[plan.elements.size() - 2];
      EXPECT_EQ(*first.playbackDate, loopsStart);
      EXPECT_LT(*last.playbackDate, loopsEnd);
      EXPECT_GE(endOf(last), loopsEnd);
    } else {
      // With 22:00 to 06:00 only the two fills remain, meeting at the window's start: one from
      // 00:00 to 22:00, the other from 22:00 to midnight.
      EXPECT_EQ(plan.elements.size(), 2u);
      EXPECT_EQ(*closing.playbackDate, loopsStart);
    }
    bool news = false;
    for (const auto& e : plan.elements) news = news || e.position->id == "op-news";
    // The UTC case falls on a Monday but has no loops, so the weekday alone does not bring the
    // news in.
    EXPECT_EQ(news, c.news && c.loops);

    // The same plan from three builds, and from builds at 00:00:05 and at 12:00 of the day.
    const std::string digest = digestOf(plan, zone);
    for (int build = 0; build < 2; ++build)
      EXPECT_EQ(digestOf(planBroadcastDay(requestFor(xml, zone, c.day, anyTime)), zone), digest);
    // Here the day is taken from the clock, in the player's zone. In Auckland, 00:00:05 on 10
    // March is still 9 March in UTC, so a date taken in UTC would plan the wrong day.
    for (const char* time : {" 00:00:05", " 12:00"}) {
      const ManualClock clock(byDate(c.zone, std::string(date) + time));
      const CalendarDay today = CalendarDay::of(clock.now(), zone);
      EXPECT_EQ(today, c.day);
      EXPECT_EQ(digestOf(planBroadcastDay(requestFor(xml, zone, today, clock)), zone), digest) << time;
    }
  }
}

// Group g comes first in the file, with the window 06:00 to 07:00, and h second, with 08:00 to
// 09:00. Tests that replace a window or loop length by text change g, because find stops at the
// first match. The rest argument lands after the groups and carries the fixed schedules.
std::string orders(const std::string& items, const std::string& rest = "") {
  return "<orders><algorithm>broadcastLoops</algorithm><orderpositions>" + items +
         "</orderpositions><playerGroups><playerGroup><id>g</id><name>G</name><dayFrom>06:00</dayFrom>"
         "<dayTo>07:00</dayTo><loopDuration>1</loopDuration></playerGroup><playerGroup><id>h</id><name>H</name>"
         "<dayFrom>08:00</dayFrom><dayTo>09:00</dayTo><loopDuration>1</loopDuration></playerGroup></playerGroups>" +
         rest + "</orders>";
}

// 2025-03-10 (a Monday) 00:00 UTC.
constexpr long long kDay = 1741564800;

// The category equals the id, so two different items never clash by category. Both dates are the
// same midnight, in seconds, which makes the item bookable for that one day; it belongs to group g
// alone.
std::string item(const std::string& id, const std::string& kind, const std::string& extra = "") {
  return "<item><id>" + id + "</id><orderType>" + kind + "</orderType><mediaDuration>10</mediaDuration><categoryId>" +
         id + "</categoryId><dateFrom>" + std::to_string(kDay) + "</dateFrom><dateTo>" + std::to_string(kDay) +
         "</dateTo><playergroupIds><id>g</id></playergroupIds>" + extra + "</item>";
}

// Image fills are taken out, so an empty set means that nothing but placeholders was planned.
std::set<std::string> playedIds(const DayPlan& plan) {
  std::set<std::string> ids;
  for (const auto& e : plan.elements) ids.insert(e.position->id);
  ids.erase("IMAGEFILL");
  return ids;
}

// Runs one small order file per case and compares only which ids play, not when. In the bookings
// case, c has an empty order type and d is switched off on Mondays, so just a and b remain.
TEST(BroadcastDay, WhatTheDayTakes) {
  const TimeZone utc = TimeZone::utc();
  const ManualClock clock{TimePoint{seconds(kDay)}};
  const CalendarDay monday{2025, 3, 10};
  struct Case {
    const char* name;
    std::string xml;
    PlayerGroups groups;
    std::set<std::string> played;
    std::string log = {};
  };
  // Fixed schedules give their day in milliseconds, while the items above give their dates in
  // seconds, hence the factor of 1000.
  const std::string day = std::to_string(kDay * 1000);
  const std::string twoDaysBefore = std::to_string((kDay - 2 * 86400) * 1000);
  const std::string dayAfter = std::to_string((kDay + 86400) * 1000);
  // In the case of the latest schedule, the one of two days before is used and the one of the day
  // after is not. That the filler f does not play shows that the fixed spots replaced the ordinary
  // loop, and the spot of the unknown order "nobody" is left out.
  for (const auto& c : std::vector<Case>{
           {"no group of the player",
            orders(item("a", "order")),
            {{}, {"z"}},
            {},
            "player is not part of any valid playergroup"},
           {"bookings that start or end at the day's GMT midnight, on the day's weekday",
            orders(item("a", "order") + item("b", "entertainment") + item("c", "") +
                   item("d", "order", "<monday>false</monday>")),
            {{}, {"g"}},
            {"a", "b"}},
           {"nothing to play", orders(item("c", "")), {{}, {"g"}}, {}, "no valid jobs for today in adscheduler"},
           {"the latest fixed schedule on or before the day, when its orders are the day's",
            orders(item("a", "order") + item("f", "filler"),
                   "<fixedSchedules><fixedSchedule><day>" + twoDaysBefore +
                       "</day><playergroup>g</playergroup><spots><spot><orderpositionId>a</orderpositionId>"
                       "<mediaId>m</mediaId><mediaType>media</mediaType></spot><spot><orderpositionId>nobody"
                       "</orderpositionId><mediaId>m</mediaId><mediaType>media</mediaType></spot><spot>"
                       "<mediaId>IMAGEFILL</mediaId><mediaType>media</mediaType></spot></spots></fixedSchedule>"
                       "<fixedSchedule><day>" +
                       dayAfter +
                       "</day><playergroup>g</playergroup><spots><spot><mediaId>IMAGEFILL</mediaId>"
                       "<mediaType>media</mediaType><mediaDuration>50</mediaDuration></spot></spots></fixedSchedule>"
                       "</fixedSchedules>"),
            {{}, {"g"}},
            {"a"}},
           {"a fixed schedule that lacks one of the day's orders is not used",
            orders(item("a", "order") + item("b", "order"),
                   "<fixedSchedules><fixedSchedule><day>" + day +
                       "</day><playergroup>g</playergroup><spots><spot><orderpositionId>a</orderpositionId>"
                       "<mediaId>m</mediaId><mediaType>media</mediaType></spot></spots></fixedSchedule>"
                       "</fixedSchedules>"),
            {{}, {"g"}},
            {"a", "b"}},
       }) {
    testing::LogLines log;
    const DayPlan plan = planBroadcastDay(requestFor(c.xml, utc, monday, clock, c.groups));
    EXPECT_EQ(playedIds(plan), c.played) << c.name;
    // An empty log text means the case makes no claim about the log, not that the log must be
    // empty.
    if (!c.log.empty()) {
      EXPECT_GE(log.count(c.log), 1) << c.name << "\n" << log.text();
    }
  }
}

// The image fill spot gives no duration in the XML and is expected to last 5 s, while the spot of
// a takes the 10 s of its order.
TEST(BroadcastDay, AFixedLoopKeepsItsImageFillsOfFiveSeconds) {
  const TimeZone utc = TimeZone::utc();
  const ManualClock clock{TimePoint{seconds(kDay)}};
  const std::string xml =
      orders(item("a", "order"), "<fixedSchedules><fixedSchedule><day>" + std::to_string(kDay * 1000) +
                                     "</day><playergroup>g</playergroup><spots><spot><orderpositionId>a"
                                     "</orderpositionId><mediaId>m</mediaId><mediaType>media</mediaType></spot><spot>"
                                     "<mediaId>IMAGEFILL</mediaId><mediaType>media</mediaType></spot></spots>"
                                     "</fixedSchedule></fixedSchedules>");
  const DayPlan plan = planBroadcastDay(requestFor(xml, utc, {2025, 3, 10}, clock, {{}, {"g"}}));
  ASSERT_GE(plan.elements.size(), 4u);
  EXPECT_EQ(plan.elements[1].position->id, "a");
  EXPECT_EQ(plan.elements[2].position->mediaDuration, 5.0);
  EXPECT_FALSE(plan.loop);
  // A round lasts 15 s, so the hour holds 3600 / 15 = 240 rounds of two spots, 480 in all; the
  // opening and closing fills make 482.
  EXPECT_EQ(plan.elements.size(), 2u + 2 * 3600 / 15);  // 06:00 to 07:00 in spots of 10 s and 5 s
}

TEST(BroadcastDay, TheFirstMatchingGroupAndAWindowShorterThanALoop) {
  const TimeZone utc = TimeZone::utc();
  const ManualClock clock{TimePoint{seconds(kDay)}};
  std::string xml = orders(item("a", "order", "<impressions>3</impressions>") + item("f", "filler"));
  // 30 is the length of the text searched for. The first match belongs to group g; h keeps its
  // loop of one minute.
  xml.replace(xml.find("<loopDuration>1</loopDuration>"), 30, "<loopDuration>90</loopDuration>");
  // The player names h before g, the reverse of the file, so a start at 06:00 instead of 08:00
  // shows that the file's order decides.
  const DayPlan plan = planBroadcastDay(requestFor(xml, utc, {2025, 3, 10}, clock, {{}, {"h", "g"}}));
  // Group g (06:00 to 07:00) is the first in the file; its 60 minutes hold no loop of 90: one loop,
  // cut at the window's end.
  ASSERT_TRUE(plan.loop);
  EXPECT_EQ(*plan.elements[1].playbackDate, TimePoint(seconds(kDay + 6 * 3600)));
  const auto& last = plan.elements[plan.elements.size() - 2];
  EXPECT_LT(*last.playbackDate, TimePoint(seconds(kDay + 7 * 3600)));
  EXPECT_GE(endOf(last), TimePoint(seconds(kDay + 7 * 3600)));
  int plays = 0;
  // Counted in plan.loop and not in the day's elements, because the day stops at 07:00 and a play
  // placed later in the 90 minutes would be missing there.
  for (const auto& e : *plan.loop) plays += e.position->id == "a";
  EXPECT_EQ(plays, 3);  // all three bookings in the one loop
}

// The day always ends with its closing image fill, of 0 s when the loops reach midnight; a play
// that would run past midnight is cut there.
TEST(BroadcastDay, TheDayEndsWithItsClosingPlaceholder) {
  struct Case {
    const char* name;
    const char* dayTo;
    const char* duration;  // of the one order's play
    bool empty;            // the closing placeholder lasts 0 s
  };
  const TimeZone utc = TimeZone::utc();
  const ManualClock clock{TimePoint{seconds(kDay)}};
  const TimePoint midnight(seconds(kDay + 86400));
  for (const auto& c : std::vector<Case>{
           {"loops that end before midnight", "22:00", "10", false},
           {"loops that end at midnight", "24:00", "10", true},
           // One play longer than the loop: the loop is overbooked and does not end with the window.
           {"a play that runs past midnight", "24:00", "70", true},
       }) {
    SCOPED_TRACE(c.name);
    std::string xml = orders(item("a", "order", "<impressions>1</impressions>"));
    xml.replace(xml.find("<dayTo>07:00</dayTo>"), 20, std::string("<dayTo>") + c.dayTo + "</dayTo>");
    // The numbers 20 and 33 are the lengths of the texts replaced. With plays of 70 s following
    // one another from 06:00, the 926th starts 925 * 70 = 64750 s later, at 23:59:10, and would
    // end 20 s after midnight.
    xml.replace(xml.find("<mediaDuration>10</mediaDuration>"), 33,
                std::string("<mediaDuration>") + c.duration + "</mediaDuration>");
    const DayPlan plan = planBroadcastDay(requestFor(xml, utc, {2025, 3, 10}, clock, {{}, {"g"}}));
    ASSERT_GE(plan.elements.size(), 3u);
    const auto& closing = plan.elements.back();
    const auto& last = plan.elements[plan.elements.size() - 2];
    EXPECT_EQ(closing.position->id, "IMAGEFILL");
    // The closing fill starts where the last play ends, or at midnight if that play runs over, so
    // it never gets a negative length.
    EXPECT_EQ(*closing.playbackDate, std::min(endOf(last), midnight));
    EXPECT_EQ(endOf(closing), midnight);
    EXPECT_EQ(closing.position->mediaDuration == 0.0, c.empty) << closing.position->mediaDuration;
    // The closing fill is left out of this check: when it lasts 0 s it starts at midnight itself
    // and would fail the strict comparison.
    for (std::size_t i = 0; i + 1 < plan.elements.size(); ++i) {
      EXPECT_LT(*plan.elements[i].playbackDate, midnight) << i;
      EXPECT_GE(plan.elements[i].position->mediaDuration, 0.0) << i;
    }
    if (c.empty) {
      EXPECT_GE(endOf(last), midnight);
    }
  }
}

// The choice of a substitute filler must be repeatable, so two separate builds of the same input
// are compared.
TEST(BroadcastDay, AnAdTagGetsTheSameFillerOnEveryBuild) {
  const TimeZone utc = TimeZone::utc();
  const ManualClock clock{TimePoint{seconds(kDay)}};
  std::string fillers;
  // The even ones, f0, f2, f4 and f6, are ad tags themselves and the odd ones are not, so a pick
  // that ignored the media type could land on a wrong filler.
  for (int i = 0; i < 8; ++i)
    fillers +=
        item("f" + std::to_string(i), "filler", i % 2 ? "" : "<mediaType>adtag</mediaType><mediaId>f.xml</mediaId>");
  const std::string xml =
      orders(item("tag", "order", "<mediaType>adtag</mediaType><mediaId>tag.xml</mediaId>") + fillers);
  const DayPlan one = planBroadcastDay(requestFor(xml, utc, {2025, 3, 10}, clock, {{}, {"g"}}));
  const DayPlan two = planBroadcastDay(requestFor(xml, utc, {2025, 3, 10}, clock, {{}, {"g"}}));
  // One pair, for the order alone: the fillers that are ad tags get no substitute of their own.
  ASSERT_EQ(one.alternateFillers.size(), 1u);
  ASSERT_EQ(two.alternateFillers.size(), 1u);
  EXPECT_EQ(one.alternateFillers[0].first->id, "tag");
  EXPECT_EQ(one.alternateFillers[0].second->id, two.alternateFillers[0].second->id);
  EXPECT_NE(one.alternateFillers[0].second->mediaType, "adtag");
}

}  // namespace
}  // namespace oblanto
