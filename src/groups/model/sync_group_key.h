#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

namespace oblanto {

// The field that carries a datagram's tag: a number no peer uses, so players without the key keep
// it as an unknown field and the wire stays readable to them.
inline constexpr int kSyncTagField = 100;
inline constexpr std::size_t kMinSyncGroupKeyBytes = 32;

// The shared secret of one sync group. The master appends to each encoded message a field 100
// holding HMAC-SHA256 over the bytes before it; a slave with the key takes a datagram only when
// that tag matches the rest of the datagram as it came.
class SyncGroupKey {
 public:
  // None unless the text is base64 of at least kMinSyncGroupKeyBytes bytes.
  static std::optional<SyncGroupKey> fromBase64(std::string_view text);

  // The encoded message followed by its tag record.
  std::string sign(std::string encoded) const;
  // True when the datagram holds exactly one tag record, of 32 bytes, matching the other bytes.
  bool verify(std::string_view datagram) const;
  // HMAC-SHA256 of the bytes with the key (raw bytes).
  std::string tag(std::string_view bytes) const;
  // Two tags compared in constant time.
  static bool sameTag(std::string_view a, std::string_view b);

 private:
  explicit SyncGroupKey(std::string key) : key_(std::move(key)) {}
  std::string key_;
};

// A signed datagram recorded and sent again must not act twice: a slave with the key takes only
// messages whose clock is within the window of its own, and each uuid once for as long as its
// clock keeps it admissible (a message stamped ahead stays so longer than one stamped behind).
class SyncReplayGuard {
 public:
  static constexpr double kWindowSeconds = 120.0;
  // Enough for a master's traffic in the window many times over; past it the ones whose
  // admission ends first are forgotten.
  static constexpr std::size_t kMaxRemembered = 8192;

  enum class Verdict { fresh, replayed, clockOff };
  // Records the uuid when the message is fresh. An empty uuid counts as replayed.
  Verdict admit(const std::string& uuid, double clock, double now);
  std::size_t remembered() const { return byExpiry_.size(); }

 private:
  void forgetBefore(double time);
  std::multimap<double, std::string> byExpiry_;  // until when the uuid's clock is admissible
  std::unordered_set<std::string> seen_;
};

}  // namespace oblanto
