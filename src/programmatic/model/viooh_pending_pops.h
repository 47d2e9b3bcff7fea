#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "base/model/clock.h"
#include "programmatic/model/viooh_messages.h"

namespace oblanto {

// A proof of play the exchange has not taken yet: where it goes, what it says and when it was kept.
struct VioohPendingPop {
  std::string url;
  VioohProofOfPlayBody body;
  TimePoint keptAt;
  bool operator==(const VioohPendingPop&) const = default;
};

// The proofs of play kept for a later try, oldest first: at most kMaxEntries (a new one pushes the
// oldest out), none older than kExpiry. Stored as JSON ("pending-pops.json"); no key is kept in it,
// the sender adds the one of its settings.
class VioohPendingPops {
 public:
  static constexpr std::size_t kMaxEntries = 500;
  static constexpr std::chrono::hours kExpiry{24};

  // Keeps `pop`; the number of entries pushed out.
  std::size_t add(VioohPendingPop pop);
  // Drops the entries kept more than kExpiry before `now`; their number.
  std::size_t dropExpired(TimePoint now);
  std::optional<VioohPendingPop> takeFirst();
  void putBackFirst(VioohPendingPop pop);

  bool empty() const { return entries_.empty(); }
  std::size_t size() const { return entries_.size(); }
  const std::deque<VioohPendingPop>& entries() const { return entries_; }

  std::string toJson() const;
  // Entries that do not read are skipped (and counted in `skipped`); a text that is no list reads empty.
  static VioohPendingPops fromJson(std::string_view json, std::size_t* skipped = nullptr);

 private:
  std::deque<VioohPendingPop> entries_;
};

}  // namespace oblanto
