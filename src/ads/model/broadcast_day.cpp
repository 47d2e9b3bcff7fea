/*
 * Plans one player's day as a list of elements with playback times. The first of the order data's
 * player groups that the player belongs to gives the daily window, and without one the plan holds
 * no elements. A fixed schedule supplies the loop if its orders match the day's; otherwise the
 * day's valid positions are drawn, sorted and handed to the loop builder. Either loop then goes
 * through the same filling step, which repeats it between an opening and a closing image fill.
 * Random numbers are seeded from the day, so the order of draws is part of the result.
 */
#include "ads/model/broadcast_day.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "ads/model/loop_builder.h"
#include "ads/model/random.h"
#include "ads/model/slot_time.h"
#include "base/logging/cloud_log.h"
#include "base/logging/log.h"
#include "base/model/date_formatter.h"

namespace oblanto {
namespace {

constexpr double kFixedImageFillSeconds = 5.0;
// Keeps the ad tags' substitute fillers apart from the day's draws.
constexpr std::uint32_t kAlternateFillerSeedMask = 0x5A17F11Eu;

// Rounds to the nearest millisecond instead of cutting off, so 7.0006 s becomes 7001 ms.
std::chrono::milliseconds milliseconds(double seconds) {
  return std::chrono::milliseconds(std::llround(seconds * 1000.0));
}

double secondsBetween(TimePoint from, TimePoint to) { return std::chrono::duration<double>(to - from).count(); }

bool isOneOf(const std::string& id, const std::vector<std::string>& ids) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Keeps a reference to the request, which must outlive the object. The helpers that compare dates
// read anchor_, so they may run only after plan() has set it.
class BroadcastDay {
 public:
  explicit BroadcastDay(const PlanRequest& r) : r_(r), mine_(r.groups.all()) {}

  DayPlan plan() {
    DayPlan plan;
    plan.day = r_.day;
    plan.start = r_.day.start(r_.zone);
    // The end is the next day's start in the same zone, not start plus 24 hours, so a day with a
    // clock change keeps its true length.
    plan.end = r_.day.plusDays(1).start(r_.zone);
    const PlayerGroup* group = dayGroup();
    if (!group) {
      LOG_INFO("player is not part of any valid playergroup");
      return plan;
    }
    // Must come before fixedLoop(), whose helpers compare schedule days and order dates with this
    // value.
    anchor_ = r_.day.gmtMidnight();
    const auto loopsStart = dateForTime(group->dayFrom, plan.start, false, r_.zone);
    const auto loopsEnd = dateForTime(group->dayTo, plan.start, false, r_.zone);
    if (!loopsStart || !loopsEnd) return plan;
    // An empty fixed loop still counts as found: with no spots and no orders for the day, the
    // result is just the two image fills.
    if (auto loop = fixedLoop()) {
      plan.elements = fillDay(plan.start, plan.end, *loopsStart, *loopsEnd, *loop);
      return plan;
    }
    Random random(Random::seedOf(r_.day));
    std::vector<AdschedulerElement> jobs;
    std::vector<AdschedulerElement> fillers;
    const int weekday = r_.day.weekday();
    for (std::size_t i = 0; i < r_.positions.size(); ++i) {
      const auto& p = r_.positions[i];
      // Both ends are inclusive, so a position whose dateFrom and dateTo both equal the anchor
      // plays on that day.
      if (anchor_ < p->dateFrom || p->dateTo < anchor_) continue;
      if (!p->playsOnWeekday(weekday)) continue;
      const std::string& kind = p->orderType;
      if (kind != "filler" && kind != "order" && kind != "news" && kind != "entertainment") continue;
      // Jobs and fillers share one sequence, and only positions that passed the filters take a
      // draw. A further draw or a changed filter here shifts the numbers of all later positions
      // and of buildLoop, which goes on with the same generator.
      AdschedulerElement e(p, random.draw(), i);
      (kind == "filler" ? fillers : jobs).push_back(std::move(e));
    }
    auto byDraw = [](const AdschedulerElement& a, const AdschedulerElement& b) { return a.random1 < b.random1; };
    // Stable sorting keeps equal draws in request order, so ties cannot change the plan.
    std::stable_sort(jobs.begin(), jobs.end(), byDraw);
    std::stable_sort(fillers.begin(), fillers.end(), byDraw);
    plan.alternateFillers = alternateFillers(jobs, fillers);
    if (jobs.empty() && fillers.empty()) {
      DDLogCloud("no valid jobs for today in adscheduler", LogLevel::notice);
      return plan;
    }
    const double loopLength = group->loopDuration * 60.0;
    // loopDuration is in minutes: a window of 57600 s with 7-minute loops gives 57600 / 420 =
    // 137.1, so 137 whole loops. The cap of 1e9 below keeps the cast within the range of long.
    const double windows = std::trunc(secondsBetween(*loopsStart, *loopsEnd) / loopLength);
    // A window shorter than one loop still holds one.
    const long loops = windows >= 1 ? static_cast<long>(std::min(windows, 1e9)) : 1;
    auto loop = buildLoop(jobs, fillers, random, loops, loopLength, r_.clock->now());
    plan.elements = fillDay(plan.start, plan.end, *loopsStart, *loopsEnd, loop);
    plan.loop = std::move(loop);
    return plan;
  }

 private:
  // When several groups match, the order of the order data decides, not the order of the player's
  // own list.
  const PlayerGroup* dayGroup() const {
    for (const auto& group : r_.orders->playerGroups)
      if (isOneOf(group.id, r_.groups.playerGroups)) return &group;
    return nullptr;
  }

  // For each ad tag among the jobs, a filler of its length (to whole seconds) that is no ad tag,
  // searched from a drawn filler on, round to where the search began.
  std::vector<std::pair<std::shared_ptr<OrderPosition>, std::shared_ptr<OrderPosition>>> alternateFillers(
      const std::vector<AdschedulerElement>& jobs, const std::vector<AdschedulerElement>& fillers) const {
    std::vector<std::pair<std::shared_ptr<OrderPosition>, std::shared_ptr<OrderPosition>>> out;
    if (fillers.empty()) return out;
    Random random(Random::seedOf(r_.day) ^ kAlternateFillerSeedMask);
    for (const auto& job : jobs) {
      if (job.position->mediaType != "adtag") continue;
      const std::size_t count = fillers.size();
      // With 4 fillers a draw of 0.6 gives 2.4, so the search visits 2, 3, 0, 1. The min keeps the
      // index valid should the product round up to count.
      const std::size_t start =
          std::min(count - 1, static_cast<std::size_t>(random.draw() * static_cast<double>(count)));
      const double length = std::round(job.position->mediaDuration);
      for (std::size_t k = 0; k < count; ++k) {
        const auto& filler = fillers[(start + k) % count].position;
        // Lengths of 14.6 s and 15.4 s match, as both round to 15. An ad tag without a match gets
        // no pair.
        if (std::round(filler->mediaDuration) == length && filler->mediaType != "adtag") {
          out.emplace_back(job.position, filler);
          break;
        }
      }
    }
    return out;
  }

  // Picks the latest schedule for the player's groups that is not after the anchor. With schedules
  // for days 1, 5 and 9 and an anchor on day 7, 9 is skipped, 5 is chosen and 1 is only counted
  // for the log.
  const FixedSchedule* fixedSchedule() const {
    std::vector<const FixedSchedule*> schedules;
    for (const auto& schedule : r_.orders->fixedSchedules) schedules.push_back(&schedule);
    std::stable_sort(schedules.begin(), schedules.end(),
                     [](const FixedSchedule* a, const FixedSchedule* b) { return a->day > b->day; });
    const FixedSchedule* chosen = nullptr;
    int more = 0;
    for (const FixedSchedule* schedule : schedules) {
      if (schedule->day > anchor_ || !isOneOf(schedule->playergroup, mine_)) continue;
      if (chosen) ++more;
      else chosen = schedule;
    }
    if (more > 0) {
      const DateFormatter gmt("yyyy-MM-dd HH:mm:ss", std::nullopt, TimeZone::utc());
      DDLogCloud("Found " + std::to_string(more) + " additional Schedules for day " + gmt.format(anchor_) +
                     " +0000 used the first one found",
                 LogLevel::notice);
    }
    return chosen;
  }

  // Selects the orders a fixed schedule has to cover; weekdays play no part here, unlike in
  // plan().
  bool isFixedScheduleOrder(const OrderPosition& p) const {
    if (p.mediaId == kImageFillId || p.orderType != "order") return false;
    if (anchor_ < p.dateFrom || p.dateTo < anchor_) return false;
    return std::any_of(p.playergroupIds.begin(), p.playergroupIds.end(),
                       [&](const std::string& id) { return isOneOf(id, mine_); });
  }

  // Keeps spot order and repeats. A spot whose position id is not found is dropped, even if its
  // media id is the image fill's.
  std::vector<AdschedulerElement> spotElements(const std::vector<FixedSpot>& spots) const {
    std::vector<AdschedulerElement> elements;
    for (const auto& spot : spots) {
      if (spot.orderpositionId) {
        const auto& items = r_.orders->item;
        const auto found =
            std::find_if(items.begin(), items.end(), [&](const auto& p) { return p->id == *spot.orderpositionId; });
        if (found != items.end()) elements.push_back(AdschedulerElement(*found));
      } else if (spot.mediaId == kImageFillId) {
        elements.push_back(AdschedulerElement(
            makePlaceholderPosition(spot.mediaDuration.value_or(kFixedImageFillSeconds), r_.clock->now())));
      }
    }
    return elements;
  }

  // The fixed schedule's elements when its orders are exactly the day's.
  std::optional<std::vector<AdschedulerElement>> fixedLoop() const {
    const FixedSchedule* schedule = fixedSchedule();
    if (!schedule) return std::nullopt;
    auto elements = spotElements(schedule->spots);
    // Sets ignore order and repetition: spots A, B, A match a day with orders A and B. One more
    // order C for the day makes them differ, and plan() then builds a loop from draws instead.
    std::set<std::string> spotOrders;
    for (const auto& e : elements)
      if (e.position->mediaId != kImageFillId && e.position->orderType == "order") spotOrders.insert(e.position->id);
    std::set<std::string> dayOrders;
    for (const auto& p : r_.orders->item)
      if (isFixedScheduleOrder(*p)) dayOrders.insert(p->id);
    if (spotOrders != dayOrders) return std::nullopt;
    return elements;
  }

  // The loop repeated over the window between two image fills; nothing starts after the day's
  // end.
  std::vector<AdschedulerElement> fillDay(TimePoint dayStart, TimePoint dayEnd, TimePoint loopsStart,
                                          TimePoint loopsEnd, const std::vector<AdschedulerElement>& loop) const {
    std::vector<AdschedulerElement> day;
    const TimePoint now = r_.clock->now();
    // A window opening before the day is moved to the day's start, which gives the opening fill a
    // length of 0 s.
    const TimePoint windowStart = std::max(dayStart, loopsStart);
    AdschedulerElement opening(makePlaceholderPosition(secondsBetween(dayStart, windowStart), now));
    opening.playbackDate = dayStart;
    day.push_back(std::move(opening));
    TimePoint running = windowStart;
    const TimePoint windowEnd = std::min(loopsEnd, dayEnd);
    // Only the start of a play is tested against the window. Items of 10 s and 20 s in a 45 s
    // window start at 0, 10, 30 and 40, and the last ends at 60, where the closing fill begins.
    for (std::size_t i = 0; !loop.empty() && running < windowEnd; ++i) {
      // A copy, because the same loop item returns in later rounds with a different playbackDate.
      AdschedulerElement play = loop[i % loop.size()];
      play.playbackDate = running;
      running += milliseconds(play.position->mediaDuration);
      day.push_back(std::move(play));
    }
    // The day always closes with its image fill, of 0 s when the loops reach the day's end; a
    // play that runs past it is cut there, where the next day opens.
    const TimePoint closingStart = std::min(running, dayEnd);
    AdschedulerElement closing(makePlaceholderPosition(secondsBetween(closingStart, dayEnd), now));
    closing.playbackDate = closingStart;
    day.push_back(std::move(closing));
    return day;
  }

  const PlanRequest& r_;
  const std::vector<std::string> mine_;
  TimePoint anchor_;
};

}  // namespace

DayPlan planBroadcastDay(const PlanRequest& request) { return BroadcastDay(request).plan(); }

}  // namespace oblanto
