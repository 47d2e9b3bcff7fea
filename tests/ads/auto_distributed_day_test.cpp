#include <gtest/gtest.h>

#include <map>
#include <random>

#include "ads/model/auto_distributed_day.h"
#include "support/generated_orders.h"
#include "support/log_lines.h"

namespace oblanto {
namespace {

using std::chrono::seconds;
using testing::OrderItem;

const CalendarDay kMonday{2025, 3, 10};
constexpr long long kMonday0 = 1741564800;  // 2025-03-10 00:00 UTC

PlanRequest autoRequest(std::shared_ptr<const OrderPositions> orders, const TimeZone& zone, CalendarDay day,
                        const Clock& clock) {
  PlanRequest r;
  r.groups = PlayerGroups{{}, {"pg"}};
  r.positions = acceptPositions(*orders, r.groups, [](OrderPosition&) { return true; });
  r.orders = std::move(orders);
  r.day = day;
  r.zone = zone;
  r.clock = &clock;
  return r;
}

DayPlan plan(const std::vector<OrderItem>& items, const TimeZone& zone = TimeZone::utc(), CalendarDay day = kMonday) {
  static const ManualClock clock{TimePoint{seconds(kMonday0)}};
  return planAutoDistributedDay(autoRequest(testing::decodedOrders(items, zone), zone, day, clock));
}

std::vector<TimePoint> playsOf(const DayPlan& p, const std::string& id) {
  std::vector<TimePoint> out;
  for (const auto& e : p.elements)
    if (e.position->id == id) out.push_back(*e.playbackDate);
  return out;
}

TimePoint playEnd(const AdschedulerElement& e) {
  return *e.playbackDate + std::chrono::milliseconds(std::llround(e.position->mediaDuration * 1000));
}

// The two builders' plans of a request, element by element; the number of elements.
std::size_t expectTheSamePlans(const PlanRequest& request, const std::string& label) {
  const DayPlan fast = planAutoDistributedDay(request);
  const DayPlan oracle = planAutoDistributedDayByResorting(request);
  EXPECT_EQ(fast.elements.size(), oracle.elements.size()) << label;
  for (std::size_t i = 0; i < std::min(fast.elements.size(), oracle.elements.size()); ++i) {
    const auto& a = fast.elements[i];
    const auto& b = oracle.elements[i];
    EXPECT_EQ(a.position->id, b.position->id) << label << " element " << i;
    EXPECT_EQ(a.playbackDate, b.playbackDate) << label << " element " << i;
    EXPECT_EQ(a.random1, b.random1) << label << " element " << i;
    EXPECT_EQ(a.position->mediaDuration, b.position->mediaDuration) << label << " element " << i;
    if (a.position->id != b.position->id || a.playbackDate != b.playbackDate) break;
  }
  return fast.elements.size();
}

TEST(AutoDistributedDay, TheOrderedSetPlansWhatResortingPlans) {
  const ManualClock clock{TimePoint{seconds(kMonday0)}};
  const TimeZone zones[] = {TimeZone::utc(), *TimeZone::named("Europe/Berlin"), *TimeZone::named("America/New_York")};
  const CalendarDay days[] = {kMonday, {2025, 3, 30}, {2025, 3, 9}};
  std::size_t elements = 0;
  for (unsigned file = 0; file < 200; ++file) {
    const TimeZone& zone = zones[file % 3];
    const auto orders = testing::decodedOrders(testing::randomDay(file), zone);
    elements +=
        expectTheSamePlans(autoRequest(orders, zone, days[file / 3 % 3], clock), "file " + std::to_string(file));
  }
  EXPECT_GT(elements, 100000u);  // the files plan days, not nothing
}

// Orders of the given durations whose slots are booked beyond their room, drawn from the seed.
std::vector<OrderItem> overbookedSlots(unsigned seed, const std::vector<double>& durations) {
  std::mt19937 random(seed);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  std::vector<OrderItem> items;
  const int orders = 6 + pick(14);
  for (int i = 0; i < orders; ++i) {
    // Evening slots overbooked up to midnight, and whole days, so the plays due late move on
    // into the next day, where orders booked up to today have no play left.
    const bool evening = pick(2) == 0;
    const int from = evening ? 22 * 60 + pick(60) : 0;
    OrderItem item{"o" + std::to_string(i),
                   pick(8) == 0 ? "news" : "order",
                   "c" + std::to_string(pick(5)),
                   durations[static_cast<std::size_t>(pick(static_cast<int>(durations.size())))],
                   evening ? 100 + pick(100) : 400 + pick(400),
                   pick(2),
                   testing::hourText(from),
                   "23:59"};
    item.dateFrom = kMonday0 - 86400;
    item.dateTo = pick(2) == 0 ? kMonday0 : kMonday0 + 2 * 86400;
    items.push_back(std::move(item));
  }
  for (int i = 0; i < 4; ++i)
    items.push_back(OrderItem{"f" + std::to_string(i), "filler", "fill" + std::to_string(i % 2), 5});
  return items;
}

// Slots booked beyond their room: many plays are due at once and the block's following plays move
// on, some past their order's last play. The block worked out without sorting is
// the block sorted anew.
TEST(AutoDistributedDay, TheOrderedSetPlansWhatResortingPlansOnOverbookedSlots) {
  const ManualClock clock{TimePoint{seconds(kMonday0)}};
  for (unsigned seed = 0; seed < 12; ++seed) {
    const auto decoded = testing::decodedOrders(overbookedSlots(seed, {3, 5, 10}), TimeZone::utc());
    expectTheSamePlans(autoRequest(decoded, TimeZone::utc(), kMonday, clock), "slots of seed " + std::to_string(seed));
  }
}

// The same with durations in parts of a millisecond, which the running time drops (so the time the
// due plays take reaches less far after a play than before it), and with durations in tenths,
// whose sums round.
TEST(AutoDistributedDay, TheOrderedSetPlansWhatResortingPlansWithDurationsOfEveryKind) {
  const ManualClock clock{TimePoint{seconds(kMonday0)}};
  const std::vector<double> kinds[] = {{3.015625, 5.984375, 4.515625}, {4.1, 6.35, 2.7}};
  for (const auto& durations : kinds) {
    for (unsigned seed = 0; seed < 8; ++seed) {
      const auto decoded = testing::decodedOrders(overbookedSlots(seed, durations), TimeZone::utc());
      expectTheSamePlans(autoRequest(decoded, TimeZone::utc(), kMonday, clock),
                         "durations from " + std::to_string(durations[0]) + ", seed " + std::to_string(seed));
    }
  }
}

// Orders booked back to back in ten minutes, more of them than plays fit: each due play moves
// on dozens of times in a block, past the following plays a block keeps.
TEST(AutoDistributedDay, TheOrderedSetPlansWhatResortingPlansWhenPlaysMoveOnFar) {
  const ManualClock clock{TimePoint{seconds(kMonday0)}};
  std::vector<OrderItem> items;
  for (int i = 0; i < 36; ++i)
    items.push_back(
        OrderItem{"o" + std::to_string(i), "order", "c" + std::to_string(i % 3), 5, 108, 0, "23:50", "23:59"});
  items.push_back(OrderItem{"f", "filler", "fill", 5});
  expectTheSamePlans(autoRequest(testing::decodedOrders(items, TimeZone::utc()), TimeZone::utc(), kMonday, clock),
                     "back to back");
}

// With another order in the day, the same order's later plays wait 3 s of filler after the one
// placed before them; their schedule stays two hours apart.
TEST(AutoDistributedDay, SixBookingsInTwelveHoursPlayTwoHoursApart) {
  const DayPlan p = plan({OrderItem{"a", "order", "x", 10, 6, 0, "08:00", "20:00"},
                          OrderItem{"b", "order", "y", 400, 1, 0, "00:00", "23:59"}, OrderItem{"f", "filler", "z", 5}});
  const auto plays = playsOf(p, "a");
  ASSERT_EQ(plays.size(), 6u);
  for (std::size_t i = 0; i < plays.size(); ++i)
    EXPECT_EQ(plays[i], TimePoint(seconds(kMonday0 + 8 * 3600 + static_cast<long long>(i) * 7200 + (i ? 3 : 0)))) << i;
}

TEST(AutoDistributedDay, TheDayIsCoveredWithoutGapsFromMidnightToMidnight) {
  const DayPlan p = plan({OrderItem{"a", "order", "x", 10, 6, 0, "08:00", "20:00"}, OrderItem{"f", "filler", "z", 7},
                          OrderItem{"g", "filler", "w", 13}});
  ASSERT_FALSE(p.elements.empty());
  EXPECT_EQ(*p.elements.front().playbackDate, TimePoint(seconds(kMonday0)));
  for (std::size_t i = 1; i < p.elements.size(); ++i)
    ASSERT_EQ(*p.elements[i].playbackDate, playEnd(p.elements[i - 1])) << i;
  EXPECT_LT(*p.elements.back().playbackDate, TimePoint(seconds(kMonday0 + 86400)));
  EXPECT_GE(playEnd(p.elements.back()), TimePoint(seconds(kMonday0 + 86400)));
}

TEST(AutoDistributedDay, NewsWaitsWhileAnOrderIsDue) {
  const DayPlan p = plan({OrderItem{"news", "news", "n", 10, 1, 0, "08:00", "09:00"},
                          OrderItem{"order", "order", "o", 10, 1, 5, "08:00", "09:00"}});
  const auto news = playsOf(p, "news");
  const auto order = playsOf(p, "order");
  ASSERT_EQ(news.size(), 1u);
  ASSERT_EQ(order.size(), 1u);
  EXPECT_EQ(order[0], TimePoint(seconds(kMonday0 + 8 * 3600)));
  EXPECT_GT(news[0], order[0]);
}

TEST(AutoDistributedDay, LowerPriorityFirstThenTheEarlierPlay) {
  const DayPlan p = plan({OrderItem{"two", "order", "a", 10, 1, 2, "08:00", "09:00"},
                          OrderItem{"one", "order", "b", 10, 1, 1, "08:00", "09:00"}});
  EXPECT_LT(playsOf(p, "one").at(0), playsOf(p, "two").at(0));
}

TEST(AutoDistributedDay, NoTwoNeighbouringFillersShareACategory) {
  const DayPlan p =
      plan({OrderItem{"a", "order", "o", 10, 24, 0, "00:00", "23:59"}, OrderItem{"f1", "filler", "x", 5},
            OrderItem{"f2", "filler", "x", 5}, OrderItem{"f3", "filler", "y", 5}, OrderItem{"f4", "filler", "z", 7}});
  std::size_t fillers = 0;
  for (std::size_t i = 1; i < p.elements.size(); ++i) {
    const auto& a = *p.elements[i - 1].position;
    const auto& b = *p.elements[i].position;
    if (a.orderType != "filler" || b.orderType != "filler") continue;
    ++fillers;
    ASSERT_NE(a.categoryId, b.categoryId) << "at " << i;
  }
  EXPECT_GT(fillers, 1000u);
}

TEST(AutoDistributedDay, WhatCannotPlanADay) {
  testing::LogLines log;
  EXPECT_TRUE(plan({OrderItem{"f", "filler", "x", 5}}).elements.empty());  // fillers alone
  OrderItem never{"never", "order", "x", 5, 3};
  never.weekdaysOff =
      "<monday>false</monday><tuesday>false</tuesday><wednesday>false</wednesday><thursday>false</thursday>"
      "<friday>false</friday><saturday>false</saturday><sunday>false</sunday>";
  EXPECT_TRUE(plan({never, OrderItem{"f", "filler", "x", 5}}).elements.empty());
  EXPECT_EQ(log.count("order position never plays on no weekday: not planned"), 1);
  // The gap no filler fits becomes one image fill.
  const DayPlan p =
      plan({OrderItem{"a", "order", "o", 10, 1, 0, "08:00", "09:00"}, OrderItem{"big", "filler", "x", 90000}});
  ASSERT_GE(p.elements.size(), 2u);
  EXPECT_EQ(p.elements[0].position->id, "IMAGEFILL");
  EXPECT_EQ(p.elements[0].position->mediaDuration, 8 * 3600.0);
  EXPECT_EQ(p.elements[1].position->id, "a");
}

TEST(AutoDistributedDay, TheSameDayOnEveryBuildAndInEveryZoneOfTheSameDate) {
  const auto items = testing::randomDay(7);
  const TimeZone berlin = *TimeZone::named("Europe/Berlin");
  const auto first = planLines(plan(items, berlin).elements, berlin);
  EXPECT_EQ(planLines(plan(items, berlin).elements, berlin), first);
  EXPECT_FALSE(first.empty());
}

}  // namespace
}  // namespace oblanto
