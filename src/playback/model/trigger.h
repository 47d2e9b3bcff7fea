#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace oblanto {

// Why the last playback change happened.
enum class TriggerKind {
  NONE,
  STOP,
  STOP_BY_SLEEP,
  WAKE_UP_FROM_SLEEP,
  KEYBOARD_LEFT_ARROW,
  KEYBOARD_RIGHT_ARROW,
  SKIP_ON_COMPONENT_END,
  WEBSITE_NEXT,
  CLOUD_PLAY,
  CLOUD_STOP,
  MENU_PLAY,
  TOUCH,
  STARTEVENT,
  STOPEVENT,
  SERIAL_PLAY,
  RFIDREADER_PLAY,
  WEBSERVICE_PLAY,
  WEBSERVICE_STOP,
  STANDBY_STOP,
  SYNC,
  SYNC_STOP,
};

// What a local-API play asked for; the raw values are these words.
enum class PlayType { rfid, name, id, prev, next, home };

std::string_view toString(PlayType type);
std::optional<PlayType> playTypeFromString(std::string_view text);

// A trigger with its payload: the play type and host of the web-service cases.
struct Trigger {
  TriggerKind kind = TriggerKind::NONE;
  PlayType playType = PlayType::id;
  std::string host;

  Trigger() = default;
  Trigger(TriggerKind k) : kind(k) {}  // NOLINT: a bare kind reads naturally at call sites
  static Trigger webservicePlay(PlayType type, std::string host);
  static Trigger webserviceStop(std::string host);

  // The play-log "Trigger" column.
  std::string description() const;

  bool operator==(const Trigger&) const = default;
};

using TRIGGER = TriggerKind;

}  // namespace oblanto
