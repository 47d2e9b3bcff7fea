/*
 * Plans the day with a plain sorted list of indices into the builder's elements. A step picks the
 * due order by walking the list, changes elements through update() and re-sorts in settle().
 * Between those two calls the list may be out of plan order.
 */
#include "ads/model/auto_distributed_day.h"
#include "ads/model/auto_distributed_steps.h"

namespace oblanto {
namespace auto_distributed {
namespace {

// The orders in a list sorted by the plan order at the start and after every step, every rule a
// walk over the whole list.
class ResortedOrders {
 public:
  // Makes the builder skip advanceTo(), which this class does not have, and work out blocks by
  // sorting.
  static constexpr bool kSortsEveryStep = true;

  explicit ResortedOrders(std::vector<AdschedulerElement>& elements) : elements_(elements) {
    for (std::size_t i = 0; i < elements.size(); ++i) order_.push_back(i);
    settle();
  }

  std::vector<std::size_t> due(TimePoint t) const {
    // Collected in plan order, on which pickCandidate relies for ties. A 10 s order playing 8 s
    // from now is due, as 8000 <= 10000 ms.
    std::vector<std::size_t> out;
    for (std::size_t i : order_)
      if (isDue(elements_[i], t)) out.push_back(i);
    return out;
  }
  std::optional<std::size_t> dueOrder(TimePoint t) const {
    const auto orders = due(t);
    // pickCandidate dereferences its winner, so it must not get an empty list.
    if (orders.empty()) return std::nullopt;
    return pickCandidate(orders, elements_);
  }
  std::optional<std::size_t> first() const {
    if (order_.empty()) return std::nullopt;
    return order_.front();
  }
  template <typename F>
  void overdue(TimePoint t, F visit) const {
    for (std::size_t i : order_) {
      const auto& next = elements_[i].nextScheduledPlay;
      if (next && *next <= t) visit(i);
    }
  }
  template <typename F>
  void update(std::size_t i, F change) {
    change(elements_[i]);
  }
  void settle() {
    std::stable_sort(order_.begin(), order_.end(),
                     [this](std::size_t a, std::size_t b) { return plannedBefore(elements_[a], elements_[b]); });
  }
  std::size_t size() const { return order_.size(); }

 private:
  std::vector<AdschedulerElement>& elements_;
  std::vector<std::size_t> order_;
};

}  // namespace
}  // namespace auto_distributed

DayPlan planAutoDistributedDayByResorting(const PlanRequest& request) {
  return auto_distributed::planWith<auto_distributed::ResortedOrders>(request);
}

}  // namespace oblanto
