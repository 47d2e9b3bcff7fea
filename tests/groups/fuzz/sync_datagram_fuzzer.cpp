// libFuzzer target: any bytes as one sync datagram, through the receivers' bounds with and without
// a group key, and any message that decodes once more through the codec and the dictionary form
// of the world-sync document. Must never crash or hang; what decodes must encode to bytes that
// decode to the same message.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "groups/model/sync_codec.h"
#include "groups/model/sync_group_key.h"
#include "groups/model/sync_limits.h"
#include "groups/model/world_sync_task.h"

#include <google/protobuf/unknown_field_set.h>

using namespace oblanto;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const SyncGroupKey key = *SyncGroupKey::fromBase64("a2V5IG9mIHRoZSBmdXp6ZXIsIHRoaXJ0eS10d28gYnl0ZXMh");
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  (void)readSyncDatagram(bytes, &key);
  const SyncDatagram datagram = readSyncDatagram(bytes);
  if (datagram.message.has_value() == datagram.refusal.has_value()) __builtin_trap();
  std::optional<SyncMessage> message = decodeSyncMessage(bytes);
  if (!message) return 0;
  const std::string again = encodeSyncMessage(*message);
  const std::optional<SyncMessage> back = decodeSyncMessage(again);
  if (!back || !sameSyncMessage(*back, *message)) __builtin_trap();
  // A tagged copy verifies, and a message signed once verifies no more when a byte changes. (A
  // message that already holds a field 100 would carry two tags, which is no valid datagram.)
  if (!message->GetReflection()->GetUnknownFields(*message).empty()) return 0;
  const std::string tagged = key.sign(again);
  if (!key.verify(tagged)) __builtin_trap();
  if (!again.empty()) {
    std::string changed = tagged;
    changed[size % again.size()] ^= 0x01;
    if (key.verify(changed)) __builtin_trap();
  }
  const SyncMessage parsed = parseWorldSyncTask(makeWorldSyncTask(*message));
  if (parsed.action() != message->action() || parsed.statusid_size() != message->statusid_size()) __builtin_trap();
  return 0;
}
