/*
 * Adds an HMAC-SHA-256 tag under the group's key to sync datagrams, checks it on receipt, and
 * refuses datagrams seen before. sign() appends the tag as one more protobuf record; verify()
 * finds that record among the top-level fields, cuts it out and computes the tag over the rest.
 * SyncReplayGuard remembers uuids in seen_ for lookup and in byExpiry_ for forgetting, and the two
 * must change together.
 */
#include "groups/model/sync_group_key.h"

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/wire_format_lite.h>
#include <openssl/crypto.h>

#include <cmath>

#include "base/encoding.h"
#include "content/model/sigv4_signer.h"

namespace oblanto {

namespace {

using google::protobuf::internal::WireFormatLite;
constexpr std::size_t kTagBytes = 32;

// The tag record's bytes: the key of field 100 (length-delimited) as a varint, then the length.
std::string tagRecordHead() {
  std::string head;
  // For field 100 the key is 100 * 8 + 2 = 802, written as the bytes A2 06; the length 32 fits in
  // the single byte 20.
  std::uint32_t key = (std::uint32_t(kSyncTagField) << 3) | WireFormatLite::WIRETYPE_LENGTH_DELIMITED;
  while (key >= 0x80) {
    head.push_back(char((key & 0x7F) | 0x80));
    key >>= 7;
  }
  head.push_back(char(key));
  head.push_back(char(kTagBytes));
  return head;
}

}  // namespace

std::optional<SyncGroupKey> SyncGroupKey::fromBase64(std::string_view text) {
  // Strict: a key that lost characters on its way into the configuration is no key.
  for (char c : text) {
    const bool alphabet =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' || c == '=';
    if (!alphabet) return std::nullopt;
  }
  std::optional<std::string> bytes = decodeBase64Lenient(text);
  // The minimum applies to the decoded bytes, not to the characters of the text.
  if (!bytes || bytes->size() < kMinSyncGroupKeyBytes) return std::nullopt;
  return SyncGroupKey(std::move(*bytes));
}

std::string SyncGroupKey::tag(std::string_view bytes) const { return hmacSha256(key_, bytes); }

bool SyncGroupKey::sameTag(std::string_view a, std::string_view b) {
  // CRYPTO_memcmp takes the same time wherever the bytes differ, but needs equal lengths, hence
  // the size check first.
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string SyncGroupKey::sign(std::string encoded) const {
  // Taken before the record is appended, since verify() computes the tag over the bytes without
  // it.
  const std::string t = tag(encoded);
  encoded += tagRecordHead();
  encoded += t;
  return encoded;
}

bool SyncGroupKey::verify(std::string_view datagram) const {
  google::protobuf::io::CodedInputStream in(reinterpret_cast<const std::uint8_t*>(datagram.data()),
                                            static_cast<int>(datagram.size()));
  std::optional<std::pair<int, int>> record;  // begin and end of the tag record
  std::string received;
  for (;;) {
    // Taken before the key is read, so that cutting out the record removes its key and length too.
    const int begin = in.CurrentPosition();
    const std::uint32_t key = in.ReadTag();
    // ReadTag gives 0 at the end of the input but also for a malformed key; the position check
    // after the loop refuses bytes left unread.
    if (key == 0) break;
    if (WireFormatLite::GetTagFieldNumber(key) == kSyncTagField) {
      std::uint32_t length = 0;
      // Refuses a second tag record, a wrong wire type, and a length other than 32; the last also
      // guarantees that received is long enough for the comparison at the end.
      if (record || WireFormatLite::GetTagWireType(key) != WireFormatLite::WIRETYPE_LENGTH_DELIMITED ||
          !in.ReadVarint32(&length) || length != kTagBytes || !in.ReadString(&received, int(length)))
        return false;
      record = {begin, in.CurrentPosition()};
      continue;
    }
    if (!WireFormatLite::SkipField(&in, key)) return false;
  }
  if (!record || in.CurrentPosition() != int(datagram.size())) return false;
  // After a 40-byte message the record spans bytes 40 to 75 (2 + 1 + 32), and the first 40 remain.
  // Fields behind the record are covered by the tag as well.
  std::string rest(datagram.substr(0, std::size_t(record->first)));
  rest += datagram.substr(std::size_t(record->second));
  const std::string expected = tag(rest);
  return CRYPTO_memcmp(expected.data(), received.data(), kTagBytes) == 0;
}

SyncReplayGuard::Verdict SyncReplayGuard::admit(const std::string& uuid, double clock, double now) {
  forgetBefore(now);
  // NaN needs its own test, because its comparison with the window would be false and let it
  // through.
  if (!std::isfinite(clock) || std::fabs(now - clock) > kWindowSeconds) return Verdict::clockOff;
  if (uuid.empty() || seen_.contains(uuid)) return Verdict::replayed;
  if (byExpiry_.size() >= kMaxRemembered) {
    // seen_ goes first, as the uuid to erase is read from the byExpiry_ entry.
    seen_.erase(byExpiry_.begin()->second);
    byExpiry_.erase(byExpiry_.begin());
  }
  // Expiry counts from the message's clock, not from now: once that time has passed, the clock
  // check refuses the message by itself.
  byExpiry_.emplace(clock + kWindowSeconds, uuid);
  seen_.insert(uuid);
  return Verdict::fresh;
}

void SyncReplayGuard::forgetBefore(double time) {
  // A uuid whose clock is no longer admissible is refused by its clock: it need not be kept.
  while (!byExpiry_.empty() && byExpiry_.begin()->first < time) {
    seen_.erase(byExpiry_.begin()->second);
    byExpiry_.erase(byExpiry_.begin());
  }
}

}  // namespace oblanto
