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

// The orders in an ordered set by the plan order, and split at the running time: those whose
// next play has come (overdue) in a set by priority for each kind, the others in plan order. The
// due order is the first overdue one or one of the few whose play lies within their own length
// ahead, so a step looks at none of the backlog an overbooked day piles up; a step takes out and
// puts back only the order it places.
class OrderedOrders {
 public:
  static constexpr bool kSortsEveryStep = false;

  explicit OrderedOrders(std::vector<AdschedulerElement>& elements)
      : elements_(elements),
        set_(Less{&elements}),
        ahead_(Less{&elements}),
        overdue_{Overdue(ByPriority{&elements}), Overdue(ByPriority{&elements})},
        isOverdue_(elements.size(), false) {
    for (std::size_t i = 0; i < elements.size(); ++i) {
      set_.insert(i);
      ahead_.insert(i);
      longest_ = std::max(longest_, elements[i].position->mediaDuration);
    }
  }

  // The orders whose next play has come by t (t never goes back) move to the overdue ones; each
  // is told to `entered`.
  template <typename F>
  void advanceTo(TimePoint t, F entered) {
    while (!ahead_.empty()) {
      const std::size_t i = *ahead_.begin();
      const auto& next = elements_[i].nextScheduledPlay;
      if (!next || *next > t) break;
      ahead_.erase(ahead_.begin());
      overdue_[isNews(i)].insert(i);
      isOverdue_[i] = true;
      entered(i);
    }
  }
  // What pickCandidate picks of due(t), after advanceTo(t): the least priority, next play,
  // draw and rank, news only when no other order is due.
  std::optional<std::size_t> dueOrder(TimePoint t) const {
    std::optional<std::size_t> best[2];
    for (int kind = 0; kind < 2; ++kind)
      if (!overdue_[kind].empty()) best[kind] = *overdue_[kind].begin();
    const double horizon = longest_ * 1000.0;
    const ByPriority before{&elements_};
    for (std::size_t i : ahead_) {
      const auto& next = elements_[i].nextScheduledPlay;
      if (!next) break;
      if (static_cast<double>(std::chrono::duration_cast<milliseconds>(*next - t).count()) > horizon) break;
      if (!isDue(elements_[i], t)) continue;
      auto& kind = best[isNews(i)];
      if (!kind || before(i, *kind)) kind = i;
    }
    return best[0] ? best[0] : best[1];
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
    if (isOverdue_[i]) overdue_[isNews(i)].erase(i);
    else ahead_.erase(i);
    change(elements_[i]);
    set_.insert(i);
    ahead_.insert(i);
    isOverdue_[i] = false;
  }
  void settle() {}
  std::size_t size() const { return set_.size(); }

 private:
  struct Less {
    const std::vector<AdschedulerElement>* elements;
    bool operator()(std::size_t a, std::size_t b) const { return plannedBefore((*elements)[a], (*elements)[b]); }
  };
  // The order pickCandidate picks in: priority, then the plan order of dated orders.
  struct ByPriority {
    const std::vector<AdschedulerElement>* elements;
    bool operator()(std::size_t a, std::size_t b) const {
      const AdschedulerElement& x = (*elements)[a];
      const AdschedulerElement& y = (*elements)[b];
      if (x.position->priority != y.position->priority) return x.position->priority < y.position->priority;
      if (*x.nextScheduledPlay != *y.nextScheduledPlay) return *x.nextScheduledPlay < *y.nextScheduledPlay;
      if (x.random1 != y.random1) return x.random1 < y.random1;
      return x.rank < y.rank;
    }
  };
  bool isNews(std::size_t i) const { return elements_[i].position->orderType == "news"; }

  std::vector<AdschedulerElement>& elements_;
  std::set<std::size_t, Less> set_;
  std::set<std::size_t, Less> ahead_;  // next play after the running time, or none
  using Overdue = std::set<std::size_t, ByPriority>;
  Overdue overdue_[2];  // other orders, news
  std::vector<bool> isOverdue_;
  double longest_ = 0;
};

}  // namespace
}  // namespace auto_distributed

DayPlan planAutoDistributedDay(const PlanRequest& request) {
  return auto_distributed::planWith<auto_distributed::OrderedOrders>(request);
}

}  // namespace oblanto
