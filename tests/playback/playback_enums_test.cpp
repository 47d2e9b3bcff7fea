/*
 * Pins the texts and numbers that the playback enums and triggers turn into, so a renamed or
 * reordered value fails here. Tables pair a value with its expected text and a loop checks each
 * row; play types and player states are also parsed back from their text. The remaining tests
 * check that triggers compare by payload as well as kind, and that a copied playback state is
 * independent of its source. No test needs a player, timers or content, and none shares state with
 * another.
 */
#include <gtest/gtest.h>

#include "playback/model/playback_state.h"
#include "playback/model/sync_state.h"
#include "playback/model/timeline.h"

namespace oblanto {
namespace {

// One expected text per trigger. The first field accepts a bare TriggerKind, which converts to a
// Trigger, or the result of a factory call that adds a payload such as the play type and the
// sender.
struct TriggerRow {
  Trigger trigger;
  const char* text;
};

TEST(TriggerText, EveryCaseHasItsPlayLogText) {
  const TriggerRow rows[] = {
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
      {Trigger::webservicePlay(PlayType::next, "10.0.0.7"), "webservice play next from 10.0.0.7"},
      {Trigger::webservicePlay(PlayType::rfid, "::1"), "webservice play rfid from ::1"},
      {Trigger::webserviceStop("192.168.1.2"), "webservice stop from 192.168.1.2"},
      {TriggerKind::STANDBY_STOP, "standby_stop"},
      {TriggerKind::SYNC, "Play by Sync Master"},
      {TriggerKind::SYNC_STOP, "Stop by Sync"},
  };
  // EXPECT rather than ASSERT, so one wrong row does not hide the rows after it.
  for (const auto& row : rows) EXPECT_EQ(row.trigger.description(), row.text);
}

TEST(TriggerText, EqualityComparesThePayload) {
  EXPECT_EQ(Trigger(TriggerKind::TOUCH), Trigger(TriggerKind::TOUCH));
  // The kind is the same on both sides here and in the next check; first only the sender differs,
  // then only the play type.
  EXPECT_NE(Trigger::webserviceStop("a"), Trigger::webserviceStop("b"));
  EXPECT_NE(Trigger::webservicePlay(PlayType::id, "a"), Trigger::webservicePlay(PlayType::name, "a"));
}

TEST(PlayType, RawValuesAreTheWords) {
  for (const char* word : {"rfid", "name", "id", "prev", "next", "home"}) {
    auto type = playTypeFromString(word);
    // Must be ASSERT, because the next line dereferences the parse result.
    ASSERT_TRUE(type) << word;
    EXPECT_EQ(toString(*type), word);
  }
  // Parsing is case-sensitive: "home" is accepted above, "Home" yields no value.
  EXPECT_FALSE(playTypeFromString("Home"));
}

TEST(PlayerStateText, WireTextsAndGlyphs) {
  const std::pair<PLAYER_STATE, const char*> rows[] = {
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
  };
  // Checks both directions, so two states can't share a text: parsing it could return only one of
  // them.
  for (auto [state, text] : rows) {
    EXPECT_EQ(toString(state), text);
    EXPECT_EQ(playerStateFromString(text), state);
  }
  // Both glyphs are code points from Unicode's private use area, so what appears on screen depends
  // on the font that draws them.
  EXPECT_EQ(glyph(PLAYER_STATE::SCHEDULER), "\xEE\x99\xB8");  // U+E678
  EXPECT_EQ(glyph(PLAYER_STATE::SYNC), "\xEF\x91\x81");       // U+F441
  EXPECT_EQ(glyph(PLAYER_STATE::NONE), "");
}

TEST(SchedulerStateText, WireAndPlayLogTexts) {
  EXPECT_EQ(toString(SCHEDULER_STATE::ACTIVE), "active");
  EXPECT_EQ(toString(SCHEDULER_STATE::ACTIVE_OTHER_CONTENT), "active_other_content");
  EXPECT_EQ(toString(SCHEDULER_STATE::INACTIVE), "inactive");
  EXPECT_EQ(playLogText(SCHEDULER_STATE::ACTIVE), "active");
  // The one state whose play log text differs from its wire text; the parser below is given the
  // wire form.
  EXPECT_EQ(playLogText(SCHEDULER_STATE::ACTIVE_OTHER_CONTENT), "active - no Schedule to play");
  EXPECT_EQ(playLogText(SCHEDULER_STATE::INACTIVE), "inactive");
  EXPECT_EQ(schedulerStateFromString("active_other_content"), SCHEDULER_STATE::ACTIVE_OTHER_CONTENT);
}

TEST(SyncStateText, Texts) {
  EXPECT_EQ(toString(SYNC_STATE::NONE), "none");
  EXPECT_EQ(toString(SYNC_STATE::SLAVE_OK), "slave_ok");
  EXPECT_EQ(toString(SYNC_STATE::SLAVE_ERROR), "slave_error");
  EXPECT_EQ(toString(SYNC_STATE::MASTER_OK), "master_ok");
  EXPECT_EQ(toString(SYNC_STATE::MASTER_ERROR), "master_error");
}

TEST(PlaybackState, DefaultsAndCopyKeepsTheMoment) {
  PlaybackState state;
  EXPECT_EQ(state.playerState, PLAYER_STATE::NONE);
  EXPECT_EQ(state.schedulerState, SCHEDULER_STATE::INACTIVE);
  EXPECT_EQ(state.trigger.kind, TriggerKind::NONE);
  state.trigger = Trigger::webserviceStop("h");
  // Copy between the two rounds of changes: it must keep the webservice trigger set before it and
  // miss the STOP state set after it.
  const PlaybackState copy = state.copy();
  state.trigger = TriggerKind::NONE;
  state.playerState = PLAYER_STATE::STOP;
  EXPECT_EQ(copy.trigger.description(), "webservice stop from h");
  EXPECT_EQ(copy.playerState, PLAYER_STATE::NONE);
}

// The numbers are fixed explicitly, so reordering the enumerators fails here.
TEST(Timeline, RawValues) {
  EXPECT_EQ(rawValue(Timeline::background), 0);
  EXPECT_EQ(rawValue(Timeline::main), 1);
  EXPECT_EQ(rawValue(Timeline::foreground), 2);
}

}  // namespace
}  // namespace oblanto
