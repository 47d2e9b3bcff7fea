/*
 * Keeps undelivered proofs of play in a queue, oldest at the front, and converts it to and from
 * JSON. A sender takes the first entry and puts it back at the front if it is to be tried again,
 * which preserves the order. Both ways in hold the size limit, but age is checked only when
 * dropExpired is called.
 */
#include "programmatic/model/viooh_pending_pops.h"

#include <nlohmann/json.hpp>

namespace oblanto {

std::size_t VioohPendingPops::add(VioohPendingPop pop) {
  entries_.push_back(std::move(pop));
  std::size_t dropped = 0;
  while (entries_.size() > kMaxEntries) {
    entries_.pop_front();
    ++dropped;
  }
  return dropped;
}

std::size_t VioohPendingPops::dropExpired(TimePoint now) {
  std::size_t dropped = 0;
  // An entry exactly kExpiry old stays.
  while (!entries_.empty() && now - entries_.front().keptAt > kExpiry) {
    entries_.pop_front();
    ++dropped;
  }
  // A clock set back leaves later entries older than earlier ones: they go by their own age.
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (now - it->keptAt > kExpiry) {
      it = entries_.erase(it);
      ++dropped;
    } else {
      ++it;
    }
  }
  return dropped;
}

// The entry leaves the queue here; unless it is put back, it is no longer stored.
std::optional<VioohPendingPop> VioohPendingPops::takeFirst() {
  if (entries_.empty()) return std::nullopt;
  VioohPendingPop first = std::move(entries_.front());
  entries_.pop_front();
  return first;
}

// When the queue is full, the newest entry gives way, unlike in add, where the returned one would
// be the first to go.
void VioohPendingPops::putBackFirst(VioohPendingPop pop) {
  entries_.push_front(std::move(pop));
  while (entries_.size() > kMaxEntries) entries_.pop_back();
}

std::string VioohPendingPops::toJson() const {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& e : entries_) {
    // Stored in whole milliseconds; a finer part of the time is lost on reading back.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(e.keptAt.time_since_epoch()).count();
    // The record's text is parsed again so that the body is nested as an object, not as a quoted
    // string.
    list.push_back(
        {{"url", e.url}, {"keptAt", ms}, {"body", nlohmann::json::parse(vioohProofOfPlayRecordJson(e.body))}});
  }
  return list.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

VioohPendingPops VioohPendingPops::fromJson(std::string_view text, std::size_t* skipped) {
  VioohPendingPops pops;
  std::size_t bad = 0;
  const auto list = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
  // Broken text parses to a discarded value, which is no array either, so it gives an empty queue
  // with 0 skipped.
  if (list.is_array()) {
    for (const auto& entry : list) {
      // Presence is tested before each access, because indexing a const object by a missing key is
      // undefined.
      if (!entry.is_object() || !entry.contains("url") || !entry["url"].is_string() || !entry.contains("keptAt") ||
          !entry["keptAt"].is_number_integer() || !entry.contains("body")) {
        ++bad;
        continue;
      }
      // Going through text reuses the strict reader, so a body missing any member is skipped.
      auto body = readVioohProofOfPlayBody(entry["body"].dump());
      if (!body) {
        ++bad;
        continue;
      }
      VioohPendingPop pop;
      pop.url = entry["url"].get<std::string>();
      pop.body = std::move(*body);
      pop.keptAt = TimePoint(std::chrono::duration_cast<TimePoint::duration>(
          std::chrono::milliseconds(entry["keptAt"].get<std::int64_t>())));
      // Entries beyond the limit push out the first ones read; these are not counted as skipped.
      pops.add(std::move(pop));
    }
  }
  if (skipped) *skipped = bad;
  return pops;
}

}  // namespace oblanto
