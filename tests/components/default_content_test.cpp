/*
 * Checks the default content in two ways: as the tree that loadGroupPlayNode builds from the
 * folder, and as a running show. The second test gives MainPlayControl the same loader, together
 * with hand-driven timers and fixed answers for time zone, random choice and serial number. It
 * then reads the slide on the main timeline after each jump of the clock.
 */
#include <gtest/gtest.h>

#include "core/volume/volume_state.h"
#include "factory/default_component_factory.h"
#include "playback/headless_slide_driver.h"
#include "playback/main_play_control.h"
#include "playback/model/group_play_node.h"
#include "playback/schedule_test_support.h"
#include "support/temp_dir.h"
#include "widgets/text/text_view_model.h"

namespace oblanto {
namespace {

const std::filesystem::path kContent = std::filesystem::path(OBLANTO_DEFAULT_CONTENT_DIR);

TEST(DefaultContent, LoadsAsPlayNodes) {
  auto root = loadGroupPlayNode("welcome", kContent);
  ASSERT_NE(root, nullptr);
  const PlayNode* slide = root->findGroup("pictures");
  ASSERT_NE(slide, nullptr);
  EXPECT_EQ(slide->type(), PlaylistLevel::slide);
  // The count is asserted, not just expected, because entries 0 and 2 are read next.
  ASSERT_EQ(slide->contentCount(), 4U);
  EXPECT_EQ(slide->content(0).kind, "image");
  EXPECT_EQ(slide->content(2).delay, 1);
  const auto* source = slide;
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->mediaFolder(), kContent / "welcome" / "media");
  EXPECT_EQ(source->designWidth(), 1920);
  ASSERT_EQ(source->slideEffects().size(), 1U);
  EXPECT_EQ(source->slideEffects()[0].type(), "color");
  EXPECT_NE(source->contentElement("pictures-sun"), nullptr);
  EXPECT_TRUE(std::filesystem::exists(kContent / "welcome" / "media" / "sun.png"));
  EXPECT_EQ(loadGroupPlayNode("missing", kContent), nullptr);
}

TEST(DefaultContent, PlaysItsSlidesOnTheirTimers) {
  testing::TempDir home;
  testing::ScopedEnv homeEnv("OBLANTO_HOME", home.path().string());
  ManualPlaybackTimers timers(testing::localTime("2026-12-16 10:00"));
  DefaultComponentFactory factory;
  VolumeState volume;
  PlaybackEnvironment env;
  env.timers = &timers;
  env.factory = &factory;
  env.volumeState = &volume;
  env.timeZone = [] { return testing::berlin(); };
  // A constant 0 makes a random choice repeatable, so the order of slides can be compared.
  env.random = [](std::size_t) { return std::size_t{0}; };
  env.contentDirectory = [] { return kContent; };
  env.serialNumber = [] { return std::string("TESTSERIAL01"); };
  env.loadGroup = loadGroupPlayNode;
  // The environment holds plain pointers to timers, factory and volume; they are declared earlier
  // and so outlive the control.
  MainPlayControl control(env);
  HeadlessSlideDriver driver(control);
  control.start();
  timers.runDue();
  // A missing model or slide gives "-", so a gap shows in the compared list instead of crashing
  // the test.
  auto mainSlide = [&]() -> std::string {
    const SlideViewModel* m = control.current().layer(Timeline::main).model();
    return m != nullptr && m->slide() != nullptr ? m->slide()->id() : "-";
  };
  std::vector<std::string> seen;
  for (int i = 0; i < 3; ++i) {
    // Read before the clock moves: the three samples fall at 0, 8 and 16 s.
    seen.push_back(mainSlide());
    timers.advance(std::chrono::seconds(8));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"welcome", "pictures", "about"}));
}

}  // namespace
}  // namespace oblanto
