#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "menu/model/menu_settings.h"
#include "menu/play_control_menu.h"
#include "menu_player.h"
#include "support/log_lines.h"

namespace oblanto {
namespace {

using testing::MenuPlayer;
using testing::nodeOf;
using testing::PlaybackHarness;
using testing::TreeNode;

TEST(MenuTaps, LevelMenuOutcomes) {
  struct Row {
    const char* name;
    bool showMenu;
    const char* open;  // the level open before the tap
    const char* tapped;
    const char* level;    // the level open after it ("" closed)
    const char* playing;  // the main slide after it
  };
  const std::vector<Row> rows{
      {"a channel opens", false, "group", "ch1", "ch1", "p1-main-s1"},
      {"a program opens", false, "ch1", "p2", "p2", "p1-main-s1"},
      {"a slide plays and the menu stays", true, "p1", "p1-main-s3", "p1", "p1-main-s3"},
      {"a slide plays and the menu closes", false, "p1", "p1-main-s3", "", "p1-main-s3"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    NodeMenuLook look;
    look.showMenu = row.showMenu;
    MenuPlayer p([&](auto& root) { nodeOf(root, "p1").setMenuLook(look); });
    p.state().setLevel(p.node(row.open));
    p.tapLevel(row.open, row.tapped);
    EXPECT_EQ(p.state().level(), *row.level ? p.node(row.level) : nullptr);
    EXPECT_EQ(p.state().lastLevel(), p.node(row.open));
    EXPECT_EQ(p.h.mainSlide(), row.playing);
    EXPECT_EQ(p.sounds, std::vector<std::string>{"menu"});
    if (std::string(row.playing) != "p1-main-s1") {
      // Played through the viewer's manual play, with the menu's trigger.
      EXPECT_EQ(p.h.state().playerState, PLAYER_STATE::MANUAL);
      p.h.seconds(11);
      ASSERT_FALSE(p.h.recorder.plays.empty());
      EXPECT_EQ(p.h.recorder.plays.back().slide, row.playing);
      EXPECT_EQ(p.h.recorder.plays.back().trigger, "menu_play");
    }
  }
}

TEST(MenuTaps, FailedPlayIsLoggedAndKeepsTheMenu) {
  MenuPlayer p([](auto& root) { nodeOf(root, "p1-main-s2").setValidity([](TimePoint) { return false; }); });
  p.state().setLevel(p.node("ch1"));
  p.state().setLevel(p.node("p1"));
  testing::LogLines log;
  // The entry is built while the slide is listed; its play fails.
  p.tapLevel("p1", "p1-main-s2");
  EXPECT_EQ(log.count("could not play Slide:Second"), 1);
  EXPECT_EQ(p.state().level(), p.node("p1"));
  EXPECT_EQ(p.state().lastLevel(), p.node("ch1"));
  EXPECT_EQ(p.h.mainSlide(), "p1-main-s1");
}

TEST(MenuTaps, ComponentMenuPlaysAndRemembersWhatPlayed) {
  MenuPlayer p;
  p.state().setLevel(p.node("ch2"));
  ContentType content;
  content.data = std::make_shared<DataType>();
  MenuSettings menu(content, p.node("p1-main-s1"), PlayControlMenu::of(p.c()), nullptr);
  ASSERT_EQ(menu.items.size(), 7U);
  ASSERT_EQ(menu.items[4]->id(), "p2-main-s2");
  menu.tapAction(*menu.items[4]);
  EXPECT_EQ(p.h.mainSlide(), "p2-main-s2");
  ASSERT_EQ(p.c().manualPlayHistory().size(), 1U);
  EXPECT_EQ(p.c().manualPlayHistory().back(), p.node("p1-main-s1"));
  EXPECT_EQ(p.state().level(), p.node("ch2"));  // the menu state is not touched
  EXPECT_EQ(p.sounds, std::vector<std::string>{"menu"});
}

TEST(MenuTaps, EntriesOfARetiredTreeReachNothing) {
  MenuPlayer p;
  const auto channel = p.entry("group", "ch2");
  const auto slide = p.entry("p1", "p1-main-s3");
  ASSERT_TRUE(channel && slide);
  p.c().reload();
  p.h.timers.runDue();
  // The old tree may still be held for a while; a tap on its entries opens and plays nothing.
  MenuSettings::tapLevelItem(PlayControlMenu::of(p.c()), *channel);
  MenuSettings::tapLevelItem(PlayControlMenu::of(p.c()), *slide);
  MenuSettings::tapContentItem(PlayControlMenu::of(p.c()), *slide);
  EXPECT_EQ(p.state().level(), nullptr);
  EXPECT_EQ(p.h.mainSlide(), "p1-main-s1");
  EXPECT_TRUE(p.c().manualPlayHistory().empty());
}

TEST(MenuStateRules, TheStateTable) {
  MenuPlayer p;
  MenuState& s = p.state();
  ASSERT_TRUE(s.enabled());
  // The menu button climbs from the program to its channel and closes at the channel.
  p.c().menuButtonPressed();
  EXPECT_EQ(s.level(), p.node("p1"));
  EXPECT_EQ(s.lastLevel(), nullptr);
  p.c().menuButtonPressed();
  EXPECT_EQ(s.level(), p.node("ch1"));
  EXPECT_EQ(s.lastLevel(), p.node("p1"));
  p.c().menuButtonPressed();
  EXPECT_EQ(s.level(), nullptr);
  EXPECT_EQ(s.lastLevel(), p.node("ch1"));
  // Any other open node climbs to its parent.
  s.setLevel(p.node("p1-main"));
  p.c().menuButtonPressed();
  EXPECT_EQ(s.level(), p.node("p1"));
  EXPECT_EQ(p.sounds.size(), 4U);

  // The same value assigned still moves the last level along.
  s.setLevel(p.node("p1"));
  EXPECT_EQ(s.lastLevel(), p.node("p1"));
  s.setLevel(nullptr);
  s.setLevel(nullptr);
  EXPECT_EQ(s.lastLevel(), nullptr);

  // Assigning `enabled`, also the value it has, stores it and closes the menu.
  s.setLevel(p.node("ch2"));
  settings::onScreenMenuEnabled.set(false);
  s.setEnabled(true);
  EXPECT_TRUE(settings::onScreenMenuEnabled.get());
  EXPECT_EQ(s.level(), nullptr);
  EXPECT_EQ(s.lastLevel(), p.node("ch2"));

  // With menus disabled the button closes and opens nothing, without a sound.
  s.setLevel(p.node("p2"));
  s.setEnabled(false);
  EXPECT_FALSE(settings::onScreenMenuEnabled.get());
  s.setLevel(p.node("p2"));
  p.c().menuButtonPressed();
  EXPECT_EQ(s.level(), nullptr);
  p.c().menuButtonPressed();
  EXPECT_EQ(s.level(), nullptr);
  EXPECT_EQ(p.sounds.size(), 4U);

  // Stopping playback closes it.
  s.setEnabled(true);
  p.c().menuButtonPressed();
  ASSERT_NE(s.level(), nullptr);
  p.c().stop();
  EXPECT_EQ(s.level(), nullptr);
}

TEST(MenuStateRules, BackAndHomeLeaveTheLevel) {
  for (const std::string action : {"back", "home"}) {
    MenuPlayer p([&](auto& root) { nodeOf(root, "p1-main-s1").setMenuButtonAction(action); });
    p.state().setLevel(p.node("ch2"));
    p.c().menuButtonPressed();
    EXPECT_EQ(p.state().level(), p.node("ch2")) << action;
  }
  // An unknown word works the levels.
  MenuPlayer p([&](auto& root) { nodeOf(root, "p1-main-s1").setMenuButtonAction("Back"); });
  p.c().menuButtonPressed();
  EXPECT_EQ(p.state().level(), p.node("p1"));
}

TEST(MenuStateRules, AContentSwapForgetsEveryLevel) {
  MenuPlayer p;
  p.c().menuButtonPressed();
  p.c().menuButtonPressed();
  ASSERT_NE(p.state().lastLevel(), nullptr);
  p.c().reload();
  p.h.timers.runDue();
  EXPECT_EQ(p.state().level(), nullptr);
  EXPECT_EQ(p.state().lastLevel(), nullptr);
  // Fifty presses in a second climb and close in turn, each on the new tree.
  for (int i = 0; i < 50; ++i) {
    p.c().menuButtonPressed();
    p.h.advance(std::chrono::milliseconds(20));
  }
  const PlayNode* open = p.state().level();
  EXPECT_TRUE(open == nullptr || p.c().rootOf(open) != nullptr);
}

TEST(MenuStateRules, StartsFromTheSettingWithoutWritingIt) {
  PlaybackHarness h;
  settings::onScreenMenuEnabled.set(true);
  MenuState on;
  EXPECT_TRUE(on.enabled());
  settings::onScreenMenuEnabled.set(false);
  MenuState off;
  EXPECT_FALSE(off.enabled());
  EXPECT_EQ(off.level(), nullptr);
  EXPECT_EQ(off.lastLevel(), nullptr);
}

}  // namespace
}  // namespace oblanto
