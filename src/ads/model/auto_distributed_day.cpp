#include "ads/model/auto_distributed_day.h"

#include <set>

#include "ads/model/auto_distributed_steps.h"

namespace oblanto {
namespace auto_distributed {

namespace {

// Plays of one order are at least this far apart, so a plan always moves on.
constexpr double kLeastSpacingSeconds = 1.0;

milliseconds millisecondsOfSeconds(double seconds) { return milliseconds(static_cast<long long>(seconds * 1000.0)); }

bool sameLocalDay(TimePoint a, TimePoint b, const TimeZone& zone) {
  return CalendarDay::of(a, zone) == CalendarDay::of(b, zone);
}

}  // namespace

int weekdayOf(TimePoint t, const TimeZone& zone) { return zone.toLocal(t).weekday + 1; }

std::optional<TimePoint> nextPlay(const AdschedulerElement& e, std::optional<TimePoint> after, const TimeZone& zone) {
  const OrderPosition& p = *e.position;
  if (!p.firstPlay || !p.lastPlay || !after || *after > *p.lastPlay) return std::nullopt;
  // The slot's end on the local date, as the slot's start.
  const auto end = dateForTime(p.timeslotTo, *after, false, zone);
  if (!end) return std::nullopt;
  TimePoint candidate;
  if (e.nextScheduledPlay) {
    const double spread = (secondsOfDay(p.timeslotTo) - secondsOfDay(p.timeslotFrom)) /
                          static_cast<double>(std::max<std::int64_t>(1, p.impressions));
    const double step = std::max({p.mediaDuration, spread, kLeastSpacingSeconds});
    candidate = *e.nextScheduledPlay + millisecondsOfSeconds(step);
  } else {
    const auto start = dateForTime(p.timeslotFrom, *after, false, zone);
    if (!start) return std::nullopt;
    candidate = std::max(*p.firstPlay, *start);
  }
  if (candidate + millisecondsOfSeconds(p.mediaDuration) > *end && sameLocalDay(*end, candidate, zone)) {
    if (auto tomorrow = dateForTime(p.timeslotFrom, *after + std::chrono::seconds(86400), false, zone))
      candidate = *tomorrow;
  }
  const int weekday = weekdayOf(candidate, zone);
  for (int k = 0; k < 7; ++k) {
    const int day = (weekday - 1 + k) % 7 + 1;
    if (!p.playsOnWeekday(day)) continue;
    if (k == 0) return candidate;
    const TimePoint date = CalendarDay::of(candidate, zone).plusDays(k).start(zone);
    return dateForTime(p.timeslotFrom, date, false, zone).value_or(date);
  }
  return std::nullopt;
}

bool isDue(const AdschedulerElement& order, TimePoint t) {
  if (!order.nextScheduledPlay) return false;
  const auto ahead = std::chrono::duration_cast<milliseconds>(*order.nextScheduledPlay - t).count();
  return static_cast<double>(ahead) <= order.position->mediaDuration * 1000.0;
}

std::size_t pickCandidate(const std::vector<std::size_t>& due, const std::vector<AdschedulerElement>& orders) {
  auto isNews = [&](std::size_t i) { return orders[i].position->orderType == "news"; };
  // News only when nothing else is due; one walk, as the due orders on an overbooked day are many.
  const bool onlyNews = std::all_of(due.begin(), due.end(), isNews);
  std::optional<std::size_t> winner;
  for (std::size_t i : due) {
    if (!onlyNews && isNews(i)) continue;
    if (!winner) {
      winner = i;
      continue;
    }
    const AdschedulerElement& e = orders[i];
    const AdschedulerElement& w = orders[*winner];
    if (e.position->priority < w.position->priority ||
        (e.position->priority == w.position->priority && *e.nextScheduledPlay < *w.nextScheduledPlay))
      winner = i;
  }
  return *winner;
}

namespace {

// The orders in an ordered set by the plan order: the due ones are at its front, and a step takes
// out and puts back only the order it places.
class OrderedOrders {
 public:
  static constexpr bool kSortsEveryStep = false;

  explicit OrderedOrders(std::vector<AdschedulerElement>& elements) : elements_(elements), set_(Less{&elements}) {
    for (std::size_t i = 0; i < elements.size(); ++i) {
      set_.insert(i);
      longest_ = std::max(longest_, elements[i].position->mediaDuration);
    }
  }

  std::vector<std::size_t> due(TimePoint t) const {
    std::vector<std::size_t> out;
    const double horizon = longest_ * 1000.0;
    for (std::size_t i : set_) {
      const auto& next = elements_[i].nextScheduledPlay;
      if (!next) break;
      if (static_cast<double>(std::chrono::duration_cast<milliseconds>(*next - t).count()) > horizon) break;
      if (isDue(elements_[i], t)) out.push_back(i);
    }
    return out;
  }
  std::optional<std::size_t> first() const {
    if (set_.empty()) return std::nullopt;
    return *set_.begin();
  }
  template <typename F>
  void overdue(TimePoint t, F visit) const {
    for (std::size_t i : set_) {
      const auto& next = elements_[i].nextScheduledPlay;
      if (!next || *next > t) break;
      visit(i);
    }
  }
  template <typename F>
  void update(std::size_t i, F change) {
    set_.erase(i);
    change(elements_[i]);
    set_.insert(i);
  }
  void settle() {}
  std::size_t size() const { return set_.size(); }

 private:
  struct Less {
    const std::vector<AdschedulerElement>* elements;
    bool operator()(std::size_t a, std::size_t b) const { return plannedBefore((*elements)[a], (*elements)[b]); }
  };
  std::vector<AdschedulerElement>& elements_;
  std::set<std::size_t, Less> set_;
  double longest_ = 0;
};

}  // namespace
}  // namespace auto_distributed

DayPlan planAutoDistributedDay(const PlanRequest& request) {
  return auto_distributed::planWith<auto_distributed::OrderedOrders>(request);
}

}  // namespace oblanto
