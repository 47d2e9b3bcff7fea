/*
 * Keeps one rectangle per reporter and picks the value anew on each read, so a change shows by
 * comparing the value before and after an edit.
 */
#include "components/frame_preference.h"

#include <algorithm>

namespace oblanto {
namespace {

const ScreenRect kZero{};

}  // namespace

bool FramePreference::report(Reporter who, const ScreenRect& frame) {
  // A copy, since value() refers into the vector that is about to change. A second reporter that
  // ranks behind the first adds its entry, yet the result is false.
  const ScreenRect before = value();
  auto it = std::find_if(reports_.begin(), reports_.end(), [who](const auto& r) { return r.first == who; });
  if (it == reports_.end()) {
    reports_.emplace_back(who, frame);
  } else {
    it->second = frame;
  }
  return !(value() == before);
}

bool FramePreference::withdraw(Reporter who) {
  const ScreenRect before = value();
  std::erase_if(reports_, [who](const auto& r) { return r.first == who; });
  return !(value() == before);
}

bool FramePreference::clear() {
  const ScreenRect before = value();
  reports_.clear();
  return !(value() == before);
}

// The reference holds only until the next change to the reports.
const ScreenRect& FramePreference::value() const {
  if (reports_.empty()) return kZero;
  if (!before_) return reports_.front().second;
  // The first in view order; of reporters the order cannot tell apart, the earlier report.
  return std::min_element(reports_.begin(), reports_.end(),
                          [this](const auto& a, const auto& b) { return before_(a.first, b.first); })
      ->second;
}

}  // namespace oblanto
