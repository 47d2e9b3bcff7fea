#include "groups/model/sync_codec.h"

#include <google/protobuf/stubs/logging.h>
#include <google/protobuf/unknown_field_set.h>

#include <fmt/core.h>

#include "base/logging/log.h"
#include "base/text.h"

namespace oblanto {

namespace {

// The runtime writes a line to standard error for every string field of a datagram that is no
// UTF-8, thousands a second from a neighbour that sends them. Its lines go to the player's log
// instead, folded by the runtime's place that wrote them: the same complaint about another field
// is a repeat too.
void toPlayerLog(google::protobuf::LogLevel level, const char* filename, int line, const std::string& message) {
  const int flag = level >= google::protobuf::LOGLEVEL_ERROR ? 1 : level == google::protobuf::LOGLEVEL_WARNING ? 2 : 4;
  log::writeFolded(flag, fmt::format("protobuf {}:{}", filename ? filename : "", line), "protobuf: " + message,
                   __FILE__, __func__, __LINE__);
}

void routeRuntimeLog() {
  [[maybe_unused]] static const bool routed = [] {
    google::protobuf::SetLogHandler(&toPlayerLog);
    return true;
  }();
}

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
  routeRuntimeLog();
  SyncMessage copy = message;
  clearNegativeZero(copy);
  // The runtime writes the fields in number order and the unknown fields last.
  std::string bytes;
  copy.SerializeToString(&bytes);
  return bytes;
}

std::optional<std::string> syncEncodingError(const SyncMessage& m) {
  const std::pair<const char*, const std::string*> fields[] = {
      {"syncid", &m.syncid()}, {"fromID", &m.from_id()}, {"identifier", &m.identifier()}, {"uuid", &m.uuid()}};
  for (const auto& [name, value] : fields) {
    if (!isValidUtf8(*value)) return std::string(name) + " is no UTF-8";
  }
  for (const std::string& id : m.statusid()) {
    if (!isValidUtf8(id)) return std::string("a statusid is no UTF-8");
  }
  return std::nullopt;
}

std::optional<SyncMessage> decodeSyncMessage(std::string_view bytes) {
  routeRuntimeLog();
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
