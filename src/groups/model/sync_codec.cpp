#include "groups/model/sync_codec.h"

#include <google/protobuf/unknown_field_set.h>

namespace oblanto {

namespace {

// +0.0 for both zeros, so that the runtime leaves the field out.
void clearNegativeZero(SyncMessage& m) {
  if (m.timestamp() == 0.0) m.set_timestamp(0.0);
  if (m.timecode() == 0.0) m.set_timecode(0.0);
  if (m.clock() == 0.0) m.set_clock(0.0);
  if (m.playbackrate() == 0.0) m.set_playbackrate(0.0);
  if (m.duration() == 0.0) m.set_duration(0.0);
}

}  // namespace

std::string encodeSyncMessage(const SyncMessage& message) {
  SyncMessage copy = message;
  clearNegativeZero(copy);
  // The runtime writes the fields in number order and the unknown fields last.
  std::string bytes;
  copy.SerializeToString(&bytes);
  return bytes;
}

std::optional<SyncMessage> decodeSyncMessage(std::string_view bytes) {
  SyncMessage message;
  if (!message.ParseFromArray(bytes.data(), static_cast<int>(bytes.size()))) return std::nullopt;
  // The runtime keeps a known field of the wrong wire type among the unknown ones; such bytes are
  // no message of this schema.
  const google::protobuf::UnknownFieldSet& unknown = message.GetReflection()->GetUnknownFields(message);
  for (int i = 0; i < unknown.field_count(); ++i) {
    const int number = unknown.field(i).number();
    if (number >= 1 && number <= 13) return std::nullopt;
  }
  return message;
}

bool sameSyncMessage(const SyncMessage& a, const SyncMessage& b) {
  // Both sides once through the same writer: equal messages give equal bytes.
  SyncMessage x = a;
  SyncMessage y = b;
  clearNegativeZero(x);
  clearNegativeZero(y);
  return x.SerializeAsString() == y.SerializeAsString();
}

std::string syncActionName(int action) {
  if (SyncMessage::ActionType_IsValid(action)) return SyncMessage::ActionType_Name(static_cast<SyncAction>(action));
  return std::to_string(action);
}

}  // namespace oblanto
