#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "platform/screen_rect.h"

namespace oblanto {

// A rectangle that views report to an ancestor (a close button its frame, for one): when several
// report, the first of them in view order gives the value, and every further report is kept
// aside; with no report the value is the zero rectangle. A reporter that reports again changes
// its own value. Without an order of the views, the order of their first reports stands for it.
class FramePreference {
 public:
  using Reporter = std::uintptr_t;
  // True when the first reporter comes before the second in view order.
  using ViewOrder = std::function<bool(Reporter, Reporter)>;

  explicit FramePreference(ViewOrder before = nullptr) : before_(std::move(before)) {}

  // Each true when the value changed.
  bool report(Reporter who, const ScreenRect& frame);
  bool withdraw(Reporter who);
  bool clear();

  const ScreenRect& value() const;
  bool reported() const { return !reports_.empty(); }

 private:
  ViewOrder before_;
  std::vector<std::pair<Reporter, ScreenRect>> reports_;  // in the order of their first report
};

}  // namespace oblanto
