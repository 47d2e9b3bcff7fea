/*
 * Counts requests per second in relaxed atomics, without a lock; the first request of a different
 * second resets the count and reports what was left out.
 */
#include "api/model/request_log_limit.h"

#include <chrono>

#include "base/logging/log.h"

namespace oblanto {

bool RequestLogLimit::admit(std::int64_t second) {
  std::int64_t seen = second_.load(std::memory_order_relaxed);
  // Of several threads meeting a new second, the one whose exchange succeeds does the reset and
  // the report.
  if (seen != second && second_.compare_exchange_strong(seen, second, std::memory_order_relaxed)) {
    count_.store(0, std::memory_order_relaxed);
    if (const int leftOut = leftOut_.exchange(0, std::memory_order_relaxed); leftOut > 0)
      LOG_DEBUG("{} more requests of the second before not logged", leftOut);
  }
  // fetch_add returns the count before this request, so values 0 to 19 pass.
  if (count_.fetch_add(1, std::memory_order_relaxed) < kPerSecond) return true;
  leftOut_.fetch_add(1, std::memory_order_relaxed);
  return false;
}

bool RequestLogLimit::admit() {
  using namespace std::chrono;
  return admit(duration_cast<seconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace oblanto
