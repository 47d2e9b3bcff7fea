/*
 * Maps the playback enums to their texts and back, and builds and describes triggers. Each mapping
 * is a constant table of value and text pairs, scanned from the top by two shared helpers, one per
 * direction. The public functions only choose the table. Triggers that carry a payload are
 * composed in code, the others take their text from a table.
 */
#include <array>
#include <utility>

#include "playback/model/player_state.h"
#include "playback/model/scheduler_state.h"
#include "playback/model/sync_state.h"
#include "playback/model/trigger.h"

namespace oblanto {
namespace {

// Returns the first row whose text matches exactly, case included; unknown text gives no value, so
// the caller decides on a fallback.
template <class E, std::size_t N>
std::optional<E> lookup(const std::array<std::pair<E, std::string_view>, N>& table, std::string_view text) {
  for (const auto& [value, name] : table) {
    if (name == text) return value;
  }
  return std::nullopt;
}

// Gives "" for a value without a row, so a new enumerator needs a row to be visible in texts. The
// views point at string literals and stay valid for the whole run.
template <class E, std::size_t N>
std::string_view name(const std::array<std::pair<E, std::string_view>, N>& table, E value) {
  for (const auto& [v, n] : table) {
    if (v == value) return n;
  }
  return "";
}

// The array size must match the number of rows. Too small does not compile; too large fills the
// rest with value-initialised rows whose text is empty. Here the empty text belongs to NONE, so
// parsing "" gives NONE and not an absent value.
constexpr std::array<std::pair<PLAYER_STATE, std::string_view>, 10> kPlayerStates{{
    {PLAYER_STATE::HOMEPAGE, "homepage"},
    {PLAYER_STATE::LASTPLAYED, "lastplayed"},
    {PLAYER_STATE::MANUAL, "manual"},
    {PLAYER_STATE::STOP, "stop"},
    {PLAYER_STATE::SCHEDULER, "scheduler"},
    {PLAYER_STATE::ADSCHEDULER, "adscheduler"},
    {PLAYER_STATE::HOMEPAGE_WEB, "homepage_web"},
    {PLAYER_STATE::WEBCONTENT_IN_HOMEPAGE, "webcontent_in_homepage"},
    {PLAYER_STATE::SYNC, "sync"},
    {PLAYER_STATE::NONE, ""},
}};

// Several states share a glyph, such as LASTPLAYED and MANUAL, so this table can serve only the
// direction from state to glyph.
constexpr std::array<std::pair<PLAYER_STATE, std::string_view>, 10> kGlyphs{{
    {PLAYER_STATE::HOMEPAGE, "\uE011"},
    {PLAYER_STATE::LASTPLAYED, "\uE734"},
    {PLAYER_STATE::MANUAL, "\uE734"},
    {PLAYER_STATE::STOP, "\uE718"},
    {PLAYER_STATE::SCHEDULER, "\uE678"},
    {PLAYER_STATE::ADSCHEDULER, "\uE680"},
    {PLAYER_STATE::HOMEPAGE_WEB, "\uE011"},
    {PLAYER_STATE::WEBCONTENT_IN_HOMEPAGE, "\uE011"},
    {PLAYER_STATE::SYNC, "\uF441"},
    {PLAYER_STATE::NONE, ""},
}};

// These texts are read back by schedulerStateFromString, so changing one also changes what is
// accepted as input.
constexpr std::array<std::pair<SCHEDULER_STATE, std::string_view>, 3> kSchedulerStates{{
    {SCHEDULER_STATE::ACTIVE, "active"},
    {SCHEDULER_STATE::ACTIVE_OTHER_CONTENT, "active_other_content"},
    {SCHEDULER_STATE::INACTIVE, "inactive"},
}};

// Differs from the table above in the text of ACTIVE_OTHER_CONTENT, which is worded for a reader
// of the play log and is not parsed back.
constexpr std::array<std::pair<SCHEDULER_STATE, std::string_view>, 3> kSchedulerLogTexts{{
    {SCHEDULER_STATE::ACTIVE, "active"},
    {SCHEDULER_STATE::ACTIVE_OTHER_CONTENT, "active - no Schedule to play"},
    {SCHEDULER_STATE::INACTIVE, "inactive"},
}};

// NONE has the text "none" here, unlike the player state, so parsing an empty text gives no value.
constexpr std::array<std::pair<SYNC_STATE, std::string_view>, 5> kSyncStates{{
    {SYNC_STATE::NONE, "none"},
    {SYNC_STATE::SLAVE_OK, "slave_ok"},
    {SYNC_STATE::SLAVE_ERROR, "slave_error"},
    {SYNC_STATE::MASTER_OK, "master_ok"},
    {SYNC_STATE::MASTER_ERROR, "master_error"},
}};

// Serves parsing as well as the wording of a web service trigger's description.
constexpr std::array<std::pair<PlayType, std::string_view>, 6> kPlayTypes{{
    {PlayType::rfid, "rfid"},
    {PlayType::name, "name"},
    {PlayType::id, "id"},
    {PlayType::prev, "prev"},
    {PlayType::next, "next"},
    {PlayType::home, "home"},
}};

// Texts of the cases without a payload.
constexpr std::array<std::pair<TriggerKind, std::string_view>, 19> kTriggerTexts{{
    {TriggerKind::NONE, ""},
    {TriggerKind::STOP, "stop"},
    {TriggerKind::STOP_BY_SLEEP, "stop_by_sleep"},
    {TriggerKind::WAKE_UP_FROM_SLEEP, "wake_up_from_sleep"},
    {TriggerKind::KEYBOARD_LEFT_ARROW, "keyboard_left_arrow"},
    {TriggerKind::KEYBOARD_RIGHT_ARROW, "keyboard_right_arrow"},
    {TriggerKind::SKIP_ON_COMPONENT_END, "skip_on_component_end"},
    {TriggerKind::WEBSITE_NEXT, "Play next by website"},
    {TriggerKind::CLOUD_PLAY, "cloud_play"},
    {TriggerKind::CLOUD_STOP, "cloud_stop"},
    {TriggerKind::MENU_PLAY, "menu_play"},
    {TriggerKind::TOUCH, "touch"},
    {TriggerKind::STARTEVENT, "startevent"},
    {TriggerKind::STOPEVENT, "stopevent"},
    {TriggerKind::SERIAL_PLAY, "serial_play"},
    {TriggerKind::RFIDREADER_PLAY, "rfidreader_play"},
    {TriggerKind::STANDBY_STOP, "standby_stop"},
    {TriggerKind::SYNC, "Play by Sync Master"},
    {TriggerKind::SYNC_STOP, "Stop by Sync"},
}};

}  // namespace

std::string_view toString(PLAYER_STATE state) { return name(kPlayerStates, state); }
std::optional<PLAYER_STATE> playerStateFromString(std::string_view text) { return lookup(kPlayerStates, text); }
std::string_view glyph(PLAYER_STATE state) { return name(kGlyphs, state); }

std::string_view toString(SCHEDULER_STATE state) { return name(kSchedulerStates, state); }
std::optional<SCHEDULER_STATE> schedulerStateFromString(std::string_view text) {
  return lookup(kSchedulerStates, text);
}
std::string_view playLogText(SCHEDULER_STATE state) { return name(kSchedulerLogTexts, state); }

std::string_view toString(SYNC_STATE state) { return name(kSyncStates, state); }
std::optional<SYNC_STATE> syncStateFromString(std::string_view text) { return lookup(kSyncStates, text); }

std::string_view toString(PlayType type) { return name(kPlayTypes, type); }
std::optional<PlayType> playTypeFromString(std::string_view text) { return lookup(kPlayTypes, text); }

// Sets both payload fields that description() reads for this kind; a trigger made from the kind
// alone would be described without the caller's values.
Trigger Trigger::webservicePlay(PlayType type, std::string host) {
  Trigger t(TriggerKind::WEBSERVICE_PLAY);
  t.playType = type;
  t.host = std::move(host);
  return t;
}

Trigger Trigger::webserviceStop(std::string host) {
  Trigger t(TriggerKind::WEBSERVICE_STOP);
  t.host = std::move(host);
  return t;
}

// Play type next with host "lobby" gives "webservice play next from lobby". The two web service
// kinds need their own cases because they have no row in the table.
std::string Trigger::description() const {
  switch (kind) {
    case TriggerKind::WEBSERVICE_PLAY:
      return "webservice play " + std::string(toString(playType)) + " from " + host;
    case TriggerKind::WEBSERVICE_STOP:
      return "webservice stop from " + host;
    default:
      return std::string(name(kTriggerTexts, kind));
  }
}

}  // namespace oblanto
