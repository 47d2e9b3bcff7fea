#pragma once

#include <atomic>
#include <cstdint>

namespace oblanto {

// How many request lines the local API writes to the log: at most kPerSecond a second, then a
// count of those left out. Callers from outside decide how many requests come; without a bound a
// flood of them would roll the whole log history away in seconds. Any thread.
class RequestLogLimit {
 public:
  static constexpr int kPerSecond = 20;

  // True when the line of a request made in second `second` (of any steady count) is written.
  // Logs, once a second, how many lines of the second before were left out.
  bool admit(std::int64_t second);
  // The same with the steady clock's second.
  bool admit();

 private:
  std::atomic<std::int64_t> second_{INT64_MIN};
  std::atomic<int> count_{0};
  std::atomic<int> leftOut_{0};
};

}  // namespace oblanto
