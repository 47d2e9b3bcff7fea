#pragma once

// Lets a failure that recurs at every heartbeat be logged once per change rather than every time:
// the first time it is seen, again when its status differs, and again after it had cleared.
// Thread-safe.

#include <mutex>
#include <optional>

namespace oblanto {

class ReportedState {
 public:
  // Records `status` (none: no failure now) and tells whether it differs from the last one.
  bool changed(std::optional<int> status) {
    std::lock_guard lock(mutex_);
    const bool differs = !seen_ || *seen_ != status;
    seen_ = status;
    return differs;
  }
  // A failure with `status` now: true when it is to be logged.
  bool failed(int status) { return changed(status); }
  // No failure now: the next one is logged again.
  void cleared() { changed(std::nullopt); }

 private:
  std::mutex mutex_;
  std::optional<std::optional<int>> seen_;
};

}  // namespace oblanto
