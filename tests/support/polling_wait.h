#pragma once

// A bounded wait that looks at a condition every few milliseconds, for work done by other
// threads or processes; without Qt, for the tests that have none. The bounds are generous, not
// timing checks.

#include <chrono>
#include <thread>

namespace oblanto::testing {

namespace detail {
// Looks at `condition` until it holds or `limit` has passed, calling `between` and resting 5 ms
// after each look; the last look's answer.
template <class Condition, class Between>
bool poll(Condition& condition, std::chrono::milliseconds limit, Between between) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    between();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return condition();
}
}  // namespace detail

// Sleeps until `condition` holds or `limit` has passed, running none of this thread's events:
// for work of other threads alone, where delivering this thread's queued events would change
// what the test watches. Answers whether it holds.
template <class Condition>
bool sleepUntil(Condition condition, std::chrono::milliseconds limit) {
  return detail::poll(condition, limit, [] {});
}

}  // namespace oblanto::testing
