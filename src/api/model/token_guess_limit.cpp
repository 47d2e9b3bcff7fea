/*
 * Counts wrong tokens per caller and refuses a caller for a while once too many fall within the
 * window. The caller passes the time, and one mutex guards the map. failed records a wrong token
 * and may start a block; blocked asks about it and drops the record once the block has run out, so
 * counting starts again from nothing.
 */
#include "api/model/token_guess_limit.h"

namespace oblanto {

bool TokenGuessLimit::blocked(const std::string& caller, Time now) {
  std::lock_guard lock(mutex_);
  auto it = callers_.find(caller);
  if (it == callers_.end() || !it->second.blockedUntil) return false;
  if (now < *it->second.blockedUntil) return true;
  callers_.erase(it);
  return false;
}

// With a 60 second window, a failure at second 0 no longer counts at second 60.
void TokenGuessLimit::failed(const std::string& caller, Time now) {
  std::lock_guard lock(mutex_);
  if (!callers_.contains(caller) && callers_.size() >= kMaxCallers) forgetOld(now);
  Record& record = callers_[caller];
  record.failures.push_back(now);
  while (!record.failures.empty() && record.failures.front() + kWindow <= now) record.failures.pop_front();
  if (static_cast<int>(record.failures.size()) >= kMaxFailures) {
    record.failures.clear();
    record.blockedUntil = now + kBlock;
  }
}

void TokenGuessLimit::forgetOld(Time now) {
  std::erase_if(callers_, [now](const auto& entry) {
    const Record& r = entry.second;
    const bool blocking = r.blockedUntil && now < *r.blockedUntil;
    const bool recent = !r.failures.empty() && r.failures.back() + kWindow > now;
    return !blocking && !recent;
  });
  // A flood of addresses: the callers still counting start over rather than memory growing.
  if (callers_.size() >= kMaxCallers)
    std::erase_if(callers_, [now](const auto& entry) {
      return !(entry.second.blockedUntil && now < *entry.second.blockedUntil);
    });
}

}  // namespace oblanto
