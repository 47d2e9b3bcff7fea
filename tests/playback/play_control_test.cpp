#include <gtest/gtest.h>

#include <QPointer>

#include <algorithm>
#include <limits>
#include <optional>

#include "content/model/media_type.h"
#include "core/play_log/play_log_collector.h"
#include "fixture_trees.h"
#include "playback/play_log_slide_recorder.h"
#include "playback_harness.h"

namespace oblanto {
namespace {

using testing::PlaybackHarness;
using testing::sampleGroup;
using testing::TreeNode;

// Which main slide shows at each whole second of the run.
std::vector<std::string> timeline(PlaybackHarness& h, int seconds) {
  std::vector<std::string> out;
  for (int s = 0; s < seconds; ++s) {
    out.push_back(h.mainSlide());
    h.seconds(1);
  }
  return out;
}

TEST(PlayControlWalk, HomepageWalksTheWholeRootForAnHour) {
  PlaybackHarness h;
  h.addGroup("a-group", sampleGroup);
  h.start();
  EXPECT_EQ(h.state().playerState, PLAYER_STATE::HOMEPAGE);
  EXPECT_EQ(h.state().schedulerState, SCHEDULER_STATE::INACTIVE);
  EXPECT_EQ(h.program(), "p1");
  EXPECT_EQ(h.slideOn(Timeline::foreground), "p1-fg-s1");
  EXPECT_EQ(h.slideOn(Timeline::background), "p1-bg-s1");

  // One cycle: p1 (3 x 10 s), p2 (2 x 5 s), then channel 2's p3 (2 x 7 s), then back: 54 s.
  std::vector<std::string> cycle;
  auto add = [&](const std::string& id, int n) { cycle.insert(cycle.end(), static_cast<std::size_t>(n), id); };
  add("p1-main-s1", 10);
  add("p1-main-s2", 10);
  add("p1-main-s3", 10);
  add("p2-main-s1", 5);
  add("p2-main-s2", 5);
  add("p3-main-s1", 7);
  add("p3-main-s2", 7);
  const auto seen = timeline(h, 3600);
  for (std::size_t s = 0; s < seen.size(); ++s) ASSERT_EQ(seen[s], cycle[s % cycle.size()]) << "second " << s;

  // One play event per main slide shown (the one on screen now has not left yet).
  const std::size_t changes = 3600 / 54 * 7 + 4;  // 66 full cycles, then 36 s: s1, s2, s3, p2-s1
  EXPECT_EQ(h.recorder.plays.size(), changes);
  EXPECT_LT(h.timers.pendingCount(), 10U);  // no timers pile up
}

TEST(PlayControlWalk, SideLayersAndMainLoop) {
  PlaybackHarness h;
  h.addGroup("g", sampleGroup);
  h.start();
  ASSERT_TRUE(h.control->play(h.control->findGroup("p1"), std::nullopt, false));
  EXPECT_EQ(h.control->scope(), PlaylistLevel::program);
  h.seconds(15);
  EXPECT_EQ(h.slideOn(Timeline::foreground), "p1-fg-s2");
  h.seconds(15);  // 30 s: the main timeline wraps, the foreground restarts, the looping background stays
  EXPECT_EQ(h.mainSlide(), "p1-main-s1");
  EXPECT_TRUE(h.control->mainLoop());
  EXPECT_EQ(h.slideOn(Timeline::foreground), "p1-fg-s1");
  const SlideViewModel* bg = h.control->current().observableBackgroundSlide().model();
  ASSERT_NE(bg, nullptr);
  EXPECT_EQ(bg->startTime(), h.timers.now() - std::chrono::seconds(30));
  // Foreground and background plays write no play row.
  for (const auto& play : h.recorder.plays) EXPECT_NE(play.slide.find("-main-"), std::string::npos) << play.slide;
}

TEST(PlayControlWalk, NestedTimelineAndSlidePlaysStayInTheirScope) {
  PlaybackHarness h;
  h.addGroup("g", sampleGroup);
  h.start();
  ASSERT_TRUE(h.control->play(h.control->findGroup("p2-main"), std::nullopt, false));
  EXPECT_EQ(h.program(), "p2");
  EXPECT_EQ(h.control->scope(), PlaylistLevel::timeline);
  const auto seen = timeline(h, 20);
  EXPECT_EQ(seen[0], "p2-main-s1");
  EXPECT_EQ(seen[5], "p2-main-s2");
  EXPECT_EQ(seen[10], "p2-main-s1");  // wraps within the timeline
  EXPECT_EQ(h.program(), "p2");

  // "content" in place: only the layer of the node changes while its program plays.
  ASSERT_TRUE(h.control->play(h.control->findGroup("p2-main-s2"), PlaylistLevel::content, false));
  EXPECT_EQ(h.mainSlide(), "p2-main-s2");
  EXPECT_FALSE(h.control->play(h.control->findGroup("p1-main-s1-c1"), std::nullopt, false));
}

TEST(PlayControlWalk, StopAtEndKeepsTheLastSlide) {
  PlaybackHarness h;
  h.addGroup("g", sampleGroup);
  h.start();
  ASSERT_TRUE(h.control->play(h.control->findGroup("p3-main-s2"), std::nullopt, false));
  // Keyboard right: step to the next slide of the whole root, stopping at its end.
  h.control->playNextSlide(h.control->findGroup("p3-main-s2"), PlaylistLevel::root, true, true);
  EXPECT_EQ(h.mainSlide(), "p3-main-s2");
  EXPECT_EQ(h.program(), "p3");
  // Keyboard left from the first slide of ch1's p1 at channel scope, stopping at the start.
  ASSERT_TRUE(h.control->play(h.control->findGroup("p1"), std::nullopt, false));
  h.control->playPreviousSlide(PlaylistLevel::channel, true, true);
  EXPECT_EQ(h.mainSlide(), "p1-main-s1");
  h.control->playNextSlide(h.control->findGroup("p1-main-s1"), PlaylistLevel::channel, true, true);
  EXPECT_EQ(h.mainSlide(), "p1-main-s2");
  EXPECT_EQ(h.state().playerState, PLAYER_STATE::MANUAL);
}

TEST(PlayControlWalk, SlideTimeOfZeroPlaysTwentySeconds) {
  PlaybackHarness h;
  h.addGroup("g", [] {
    auto root = std::make_unique<TreeNode>("r", PlaylistLevel::root);
    auto& program = root->add("c", PlaylistLevel::channel).add("p", PlaylistLevel::program);
    auto& main = program.add("t", PlaylistLevel::timeline).setLeading();
    main.add("zero", PlaylistLevel::slide).setCalculated("0.0");
    main.add("bad", PlaylistLevel::slide).setCalculated("soon");
    main.add("inf", PlaylistLevel::slide).setCalculated("infinite");
    return root;
  });
  h.start();
  const auto seen = timeline(h, 100);
  EXPECT_EQ(seen[19], "zero");
  EXPECT_EQ(seen[20], "bad");
  EXPECT_EQ(seen[40], "inf");
  EXPECT_EQ(seen[99], "inf");  // an infinite slide has no end
}

TEST(PlayControlManual, ManualPlayHistoryAndMenuBack) {
  PlaybackHarness h;
  settings::onScreenMenuEnabled.set(true);
  h.addGroup("g", [] {
    auto root = sampleGroup();
    const_cast<TreeNode&>(static_cast<const TreeNode&>(*root->findGroup("p3-main-s1"))).setMenuButtonAction("back");
    return root;
  });
  auto& c = h.start();
  ASSERT_TRUE(c.menuState().enabled());
  const PlayNode* before = c.current().observableMainSlide().model()->slide();
  c.current().setTrigger(TriggerKind::MENU_PLAY);
  ASSERT_TRUE(c.play(c.findGroup("p3-main-s1"), PlaylistLevel::slide, true));
  c.addToManualPlayHistory(before);
  c.addToManualPlayHistory(c.findGroup("p3-main-s1"));  // the node on screen is not added
  c.addToManualPlayHistory(nullptr);
  ASSERT_EQ(c.manualPlayHistory().size(), 1U);
  EXPECT_EQ(h.state().playerState, PLAYER_STATE::MANUAL);
  h.seconds(3);
  c.menuButtonPressed();  // "back" on this slide
  EXPECT_EQ(h.mainSlide(), "p1-main-s1");
  EXPECT_TRUE(c.manualPlayHistory().empty());
  // The play that came from the menu carries its trigger in the play row.
  ASSERT_GE(h.recorder.plays.size(), 2U);
  EXPECT_EQ(h.recorder.plays[h.recorder.plays.size() - 1].slide, "p3-main-s1");
  EXPECT_EQ(h.recorder.plays[h.recorder.plays.size() - 1].trigger, "menu_play");
  EXPECT_EQ(h.recorder.plays[h.recorder.plays.size() - 1].playerState, PLAYER_STATE::MANUAL);

  // Without an action the button opens and closes the menu levels.
  c.play(c.findGroup("p2"), std::nullopt, false);
  c.menuButtonPressed();
  EXPECT_EQ(c.menuState().level(), c.findGroup("p2"));
  c.menuButtonPressed();
  EXPECT_EQ(c.menuState().level(), c.findGroup("ch1"));
  c.menuButtonPressed();
  EXPECT_EQ(c.menuState().level(), nullptr);
}

TEST(PlayControlManual, TouchTimeoutReturnsToRegularPlayback) {
  PlaybackHarness h;
  settings::touchTimeout.set(30.0F);
  h.addGroup("g", sampleGroup);
  auto& c = h.start();
  c.current().setTrigger(TriggerKind::TOUCH);
  c.handleSwipe(-150, 10);  // swipe left: next slide by hand
  EXPECT_EQ(h.mainSlide(), "p1-main-s2");
  EXPECT_EQ(h.state().playerState, PLAYER_STATE::MANUAL);
  EXPECT_TRUE(c.touchTimeoutArmed());
  h.seconds(5);
  c.handleSwipe(150, 0);  // swipe right: back, and the timeout starts again
  EXPECT_EQ(h.mainSlide(), "p1-main-s1");
  h.seconds(29);
  EXPECT_EQ(h.state().playerState, PLAYER_STATE::MANUAL);
  h.seconds(1);
  EXPECT_EQ(h.state().playerState, PLAYER_STATE::HOMEPAGE);
  EXPECT_EQ(h.mainSlide(), "p1-main-s1");
  EXPECT_FALSE(c.touchTimeoutArmed());

  // Small or vertical drags do nothing; swipes are off with the setting.
  c.handleSwipe(-90, 0);
  c.handleSwipe(0, 300);
  EXPECT_EQ(h.mainSlide(), "p1-main-s1");
  settings::swipeEnabled.set(false);
  c.handleSwipe(-150, 0);
  EXPECT_EQ(h.mainSlide(), "p1-main-s1");
}

TEST(PlayControlManual, NoTouchTimeoutInOffTimeOrWithoutSetting) {
  PlaybackHarness h;
  h.addGroup("g", sampleGroup);
  auto& c = h.start();
  c.startTouchTimeoutTimer();
  EXPECT_FALSE(c.touchTimeoutArmed());  // "touchTimeout" 0
  settings::touchTimeout.set(10.0F);
  c.current().setTrigger(TriggerKind::STANDBY_STOP);
  c.startTouchTimeoutTimer();
  EXPECT_FALSE(c.touchTimeoutArmed());
}

TEST(PlayControlLifecycle, SleepAndWake) {
  PlaybackHarness h;
  h.addGroup("g", sampleGroup);
  auto& c = h.start();
  h.seconds(5);
  c.sleep();
  EXPECT_EQ(h.state().playerState, PLAYER_STATE::STOP);
  EXPECT_EQ(h.state().schedulerState, SCHEDULER_STATE::INACTIVE);
  EXPECT_EQ(h.state().trigger.description(), "stop_by_sleep");
  EXPECT_EQ(h.mainSlide(), "-");
  EXPECT_EQ(h.program(), "-");
  ASSERT_EQ(h.recorder.plays.size(), 1U);  // the slide that was on screen
  c.stop();                                // idempotent
  EXPECT_EQ(h.state().trigger.description(), "stop_by_sleep");
  h.seconds(3600);
  EXPECT_EQ(h.mainSlide(), "-");
  c.wake();
  h.timers.runDue();
  EXPECT_EQ(h.mainSlide(), "p1-main-s1");
  EXPECT_EQ(h.state().playerState, PLAYER_STATE::HOMEPAGE);
  h.seconds(10);
  ASSERT_EQ(h.recorder.plays.size(), 2U);
  EXPECT_EQ(h.recorder.plays[1].trigger, "wake_up_from_sleep");
  EXPECT_EQ(h.state().trigger.kind, TriggerKind::NONE);
}

// root "other" > "oc" > "op" > "ot" with one slide "os" of 4 s.
std::unique_ptr<TreeNode> oneSlideGroup() {
  auto root = std::make_unique<TreeNode>("other", PlaylistLevel::root);
  auto& t = root->add("oc", PlaylistLevel::channel).add("op", PlaylistLevel::program).add("ot", PlaylistLevel::timeline);
  t.setLeading().add("os", PlaylistLevel::slide).setCalculated("4");
  return root;
}

TEST(PlayControlLifecycle, ReloadWhilePlaying) {
  PlaybackHarness h;
  h.addGroup("g", sampleGroup);
  auto& c = h.start();
  h.seconds(12);
  EXPECT_EQ(h.mainSlide(), "p1-main-s2");
  h.addGroup("b-other", oneSlideGroup);
  h.removeGroup("g");
  bool done = false;
  c.reload([&] { done = true; });
  c.reload();  // coalesced with the first
  h.timers.runDue();
  EXPECT_TRUE(done);
  EXPECT_EQ(c.playlists().size(), 1U);
  EXPECT_EQ(h.mainSlide(), "os");
  EXPECT_EQ(c.findGroup("p1"), nullptr);
  h.seconds(8);
  EXPECT_EQ(h.mainSlide(), "os");
  // Each slide that left wrote exactly one row: s1, s2 (cut by the reload), os, os.
  ASSERT_EQ(h.recorder.plays.size(), 4U);
  EXPECT_EQ(h.recorder.plays[1].slide, "p1-main-s2");
  EXPECT_EQ(h.recorder.plays[1].end - h.recorder.plays[1].start, std::chrono::seconds(2));
}

// A media record file of a group, as the content download leaves it.
void writeMediaRecord(const std::filesystem::path& group, const std::string& uuid, const std::string& file) {
  std::filesystem::create_directories(group / "media");
  std::ofstream(group / "media" / (uuid + ".meta"))
      << "<m uuid=\"" << uuid << "\" filename=\"" << file << "\" mediatype=\"image\"/>";
}

TEST(PlayControlLifecycle, EachLoadPublishesANewMediaLibrary) {
  PlaybackHarness h;
  h.addGroup("g", sampleGroup);
  writeMediaRecord(h.contentRoot() / "g", "m-1", "a.jpg");
  auto& c = h.start();
  const std::shared_ptr<const MediaType> first = c.current().mediaLibrary;
  ASSERT_TRUE(first);
  ASSERT_TRUE(first->getMediaFile("m-1", "g"));
  EXPECT_EQ(first->getMediaFile("m-1", "g")->filename, "a.jpg");
  EXPECT_FALSE(first->getMediaFile("m-2", "new"));

  // A content download adds a group: after the reload its files are found by id, and the
  // library read before stays as it was for whoever still holds it.
  h.addGroup("new", sampleGroup);
  writeMediaRecord(h.contentRoot() / "new", "m-2", "b.mp4");
  bool done = false;
  c.reload([&] { done = true; });
  h.timers.runDue();
  ASSERT_TRUE(done);
  const std::shared_ptr<const MediaType> second = c.current().mediaLibrary;
  ASSERT_TRUE(second);
  EXPECT_NE(second, first);
  ASSERT_TRUE(second->getMediaFile("m-2", "new"));
  EXPECT_EQ(second->getMediaFile("m-2", "new")->filename, "b.mp4");
  EXPECT_TRUE(second->getMediaFile("m-1", "g"));
  EXPECT_FALSE(first->getMediaFile("m-2", "new"));
}

// The first load is handed to the worker by start() itself, not on a later turn: its decoding runs
// while the player builds its views, so the first slide can be in the window's first frame.
TEST(PlayControlLifecycle, StartHandsTheFirstLoadToTheWorkerAtOnce) {
  PlaybackHarness h;
  h.addGroup("a-group", sampleGroup);
  PlaybackEnvironment env = h.environment();
  std::vector<std::pair<std::function<void()>, std::function<void()>>> handedOff;
  env.offMainThread = [&](std::function<void()> work, std::function<void()> done) {
    handedOff.emplace_back(std::move(work), std::move(done));
  };
  MainPlayControl control(std::move(env));
  control.start();
  ASSERT_EQ(handedOff.size(), 1U) << "the first load waits for a later turn";
  EXPECT_TRUE(control.playlists().empty());
  handedOff[0].first();
  handedOff[0].second();
  h.timers.runDue();
  const PlayNode* program = control.current().observableProgram().program();
  ASSERT_NE(program, nullptr);
  EXPECT_EQ(program->id(), "p1");
  // A reload right after is coalesced and waits its turn, as before.
  control.reload();
  control.reload();
  EXPECT_EQ(handedOff.size(), 1U);
  h.timers.runDue();
  EXPECT_EQ(handedOff.size(), 2U);
}

TEST(PlayControlLifecycle, StartWithoutContent) {
  PlaybackHarness h;
  settings::startWithoutContent.set(true);
  h.addGroup("g", sampleGroup);
  auto& c = h.start();
  EXPECT_TRUE(c.startedWithoutContent());
  EXPECT_TRUE(c.playlists().empty());
  EXPECT_EQ(c.scheduler(), nullptr);
  EXPECT_EQ(h.state().playerState, PLAYER_STATE::NONE);
  h.seconds(60);
  EXPECT_EQ(h.mainSlide(), "-");
}

TEST(PlayControlBadInput, EmptyFolderNoValidNodeAndBrokenSchedules) {
  {
    PlaybackHarness h;  // no group at all
    auto& c = h.start();
    EXPECT_TRUE(c.playlists().empty());
    EXPECT_EQ(h.timers.runDue(), 0U);
    EXPECT_EQ(h.mainSlide(), "-");
  }
  {
    PlaybackHarness h;  // every slide out of its validity window
    h.addGroup("g", [] {
      auto root = sampleGroup();
      std::function<void(const PlayNode&)> invalidate = [&](const PlayNode& n) {
        if (n.type() == PlaylistLevel::slide) const_cast<TreeNode&>(static_cast<const TreeNode&>(n)).setValidity([](TimePoint) { return false; });
        for (std::size_t i = 0; i < n.childCount(); ++i) invalidate(*n.child(i));
      };
      invalidate(*root);
      return root;
    });
    h.start();
    EXPECT_EQ(h.mainSlide(), "-");
    h.seconds(600);
    EXPECT_LT(h.timers.pendingCount(), 3U);
  }
  {
    PlaybackHarness h;  // a corrupt schedules.xml: plays as without schedules
    h.addGroup("g", sampleGroup, "<schedules version='1'><schedule element='p2'");
    auto& c = h.start();
    ASSERT_NE(c.scheduler(), nullptr);
    EXPECT_TRUE(c.scheduler()->schedules().empty());
    EXPECT_EQ(h.state().playerState, PLAYER_STATE::HOMEPAGE);
  }
  {
    PlaybackHarness h;  // a schedule naming a missing element, and a group without schedules
    h.addGroup("g", sampleGroup, "<schedules version='1'><schedule element='nowhere' priority='9'/></schedules>");
    h.start();
    EXPECT_EQ(h.state().schedulerState, SCHEDULER_STATE::ACTIVE_OTHER_CONTENT);
    EXPECT_EQ(h.state().playerState, PLAYER_STATE::HOMEPAGE);
    EXPECT_EQ(h.mainSlide(), "p1-main-s1");
    h.seconds(300);
    EXPECT_LT(h.timers.pendingCount(), 10U);
  }
}

TEST(PlayControlLookups, FindComponentAndRfid) {
  PlaybackHarness h;
  h.addGroup("g", [] {
    auto root = sampleGroup();
    const_cast<TreeNode&>(static_cast<const TreeNode&>(*root->findGroup("p2-main-s2"))).setRfid("TAG-1");
    return root;
  });
  auto& c = h.start();
  EXPECT_NE(c.findComponentModel("p1-main-s1-c1"), nullptr);
  EXPECT_NE(c.findComponentModel("image 1"), nullptr);  // by name
  EXPECT_NE(c.findComponentModel("image"), nullptr);    // by kind
  EXPECT_EQ(c.findComponentModel("video"), nullptr);
  ASSERT_EQ(c.current().rfidMap.count("TAG-1"), 1U);
  c.current().setTrigger(TriggerKind::RFIDREADER_PLAY);
  EXPECT_TRUE(c.play("TAG-1", PlaylistLevel::slide, true));
  EXPECT_EQ(h.mainSlide(), "p2-main-s2");
  EXPECT_FALSE(c.play("TAG-2", PlaylistLevel::slide, true));
  EXPECT_EQ(c.mustacheData()["serial_short"], "RIAL01");
  c.setState({{"feed.title", "Hi"}, {"", 1}});
  EXPECT_EQ(c.mustacheData()["feed"]["title"], "Hi");
  c.updateMustacheData();
  EXPECT_EQ(c.mustacheData()["feed"]["title"], "Hi");  // kept across rebuilds
}

TEST(PlayControlLifecycle, PauseKeepsTheRemainingTime) {
  PlaybackHarness h;
  h.addGroup("g", sampleGroup);
  auto& c = h.start();
  h.seconds(4);
  c.pause();
  h.seconds(100);
  EXPECT_EQ(h.mainSlide(), "p1-main-s1");
  c.resume();
  h.seconds(5.9);
  EXPECT_EQ(h.mainSlide(), "p1-main-s1");
  h.seconds(0.2);
  EXPECT_EQ(h.mainSlide(), "p1-main-s2");
}


bool journalHas(const PlaybackHarness& h, const std::string& line) {
  const auto& j = h.factory.journal();
  return std::find(j.begin(), j.end(), line) != j.end();
}

TEST(SlidePreparation, WhenTheNextSlideIsMade) {
  struct Row {
    double span, transition, change;
    std::optional<double> at;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const Row rows[] = {
      {10, 1, 0, 7},            // the lead before the end
      {6, 1, 4, 4.25},          // not before the change is over
      {2, 1, 0, 1.25},          // a short slide: once its own transition is over
      {2, 0.5, 1, 1.25},        // once the slide before has left
      {2, 1, 2, 1.25},          // no moment after the change: once its own transition is over
      {1, 1, 0, std::nullopt},  // no moment at rest is left
      {1, 1, 2, std::nullopt},  // nor after the change
      {1.1, 0, 0, 0.25},        // no transition
      {inf, 1, 0, 1.25},        // a slide without end: once it is in
      {inf, 0.5, 1, 1.25},      // and the slide before has left
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(::testing::Message() << r.span << " " << r.transition << " " << r.change);
    EXPECT_EQ(SlideViewModel::prepareDelay(r.span, r.transition, 3.0, r.change), r.at);
  }
}

// The slide each layer shows next is made a few seconds before its change, its components not
// played, and the change shows that very model: within a timeline, at the main loop's wrap and
// at the step into the next program.
TEST(SlidePreparation, TheNextSlideIsMadeAheadAndShownAtItsChange) {
  PlaybackHarness h;
  h.addGroup("g", sampleGroup);
  auto& c = h.start();
  SlideState& main = c.current().layer(Timeline::main);
  ASSERT_EQ(h.mainSlide(), "p1-main-s1");
  int preparedSignals = 0;
  QObject::connect(&main, &SlideState::preparedChanged, [&] { ++preparedSignals; });
  h.seconds(6.9);
  EXPECT_EQ(main.prepared(), nullptr);
  h.seconds(0.2);  // 3 s before the end of its 10 s
  ASSERT_NE(main.prepared(), nullptr);
  const SlideViewModel* prepared = main.prepared();
  EXPECT_EQ(prepared->slide()->id(), "p1-main-s2");
  EXPECT_FALSE(prepared->isShown());
  EXPECT_FALSE(journalHas(h, "play image p1-main-s2-c1"));
  EXPECT_EQ(h.mainSlide(), "p1-main-s1");
  h.seconds(3);
  EXPECT_EQ(main.model(), prepared);
  EXPECT_EQ(main.prepared(), nullptr);
  EXPECT_TRUE(main.model()->isShown());
  EXPECT_TRUE(journalHas(h, "play image p1-main-s2-c1"));
  EXPECT_EQ(preparedSignals, 2);

  // The foreground (2 x 15 s) prepares on its own.
  h.seconds(2);  // 12.1 s
  const SlideViewModel* fg = c.current().layer(Timeline::foreground).prepared();
  ASSERT_NE(fg, nullptr);
  EXPECT_EQ(fg->slide()->id(), "p1-fg-s2");
  h.seconds(3);
  EXPECT_EQ(c.current().layer(Timeline::foreground).model(), fg);

  // The scope is the root: after the main timeline's last slide comes the next program.
  h.seconds(12);  // 27.1 s
  ASSERT_EQ(h.mainSlide(), "p1-main-s3");
  ASSERT_NE(main.prepared(), nullptr);
  EXPECT_EQ(main.prepared()->slide()->id(), "p2-main-s1");
  prepared = main.prepared();
  h.seconds(3);
  EXPECT_EQ(h.program(), "p2");
  EXPECT_EQ(main.model(), prepared);
  // The walk is the one it was without preparation: p2 then p3, each slide its time.
  EXPECT_EQ(timeline(h, 24), (std::vector<std::string>{
                                 "p2-main-s1", "p2-main-s1", "p2-main-s1", "p2-main-s1", "p2-main-s1",
                                 "p2-main-s2", "p2-main-s2", "p2-main-s2", "p2-main-s2", "p2-main-s2",
                                 "p3-main-s1", "p3-main-s1", "p3-main-s1", "p3-main-s1", "p3-main-s1",
                                 "p3-main-s1", "p3-main-s1", "p3-main-s2", "p3-main-s2", "p3-main-s2",
                                 "p3-main-s2", "p3-main-s2", "p3-main-s2", "p3-main-s2"}));
}

// A change of schedule or of the content while a slide is prepared drops it unused: its model
// goes at once (before the tree it points into), its components never play, and what plays is
// what the change asked for.
TEST(SlidePreparation, AChangeWhileASlideIsPreparedDropsIt) {
  PlaybackHarness h;
  h.addGroup("g", sampleGroup);
  auto& c = h.start();
  SlideState& main = c.current().layer(Timeline::main);
  h.seconds(7.1);
  QPointer<SlideViewModel> prepared = main.prepared();
  ASSERT_FALSE(prepared.isNull());
  ASSERT_TRUE(c.play(c.findGroup("p3"), std::nullopt, false));  // as a schedule starting
  EXPECT_TRUE(prepared.isNull());
  EXPECT_EQ(main.prepared(), nullptr);
  EXPECT_EQ(h.mainSlide(), "p3-main-s1");
  EXPECT_FALSE(journalHas(h, "play image p1-main-s2-c1"));
  h.seconds(4.1);  // 3 s before the end of p3-main-s1's 7 s
  prepared = main.prepared();
  ASSERT_FALSE(prepared.isNull());
  EXPECT_EQ(prepared->slide()->id(), "p3-main-s2");

  // New content: the prepared slide goes with the old tree.
  h.addGroup("b-other", oneSlideGroup);
  h.removeGroup("g");
  bool destroyedBeforeSwap = false;
  QObject::connect(prepared.data(), &QObject::destroyed,
                   [&] { destroyedBeforeSwap = c.findGroup("p3") != nullptr; });
  c.reload();
  h.timers.runDue();
  EXPECT_TRUE(prepared.isNull());
  EXPECT_TRUE(destroyedBeforeSwap);
  EXPECT_EQ(h.mainSlide(), "os");
  EXPECT_FALSE(journalHas(h, "play image p3-main-s2-c1"));
  // A one-slide timeline prepares a new model of the same slide.
  h.seconds(1.1);
  ASSERT_NE(main.prepared(), nullptr);
  EXPECT_EQ(main.prepared()->slide()->id(), "os");
  EXPECT_NE(main.prepared(), main.model());
  // Stopping drops it too.
  prepared = main.prepared();
  c.stop();
  EXPECT_TRUE(prepared.isNull());
}

TEST(PlayControlFallback, FallbackGroupThenWebAndRetry) {
  PlaybackHarness h;
  h.addGroup("g", sampleGroup);
  auto& c = h.start();
  settings::fallbackGroup.set("ch2");
  c.playFallback();
  EXPECT_TRUE(c.hasFallbackInformation());
  EXPECT_EQ(h.program(), "p3");
  c.play(c.findGroup("p2"), std::nullopt, false);
  c.playFallback();  // already in fallback: nothing
  EXPECT_EQ(h.program(), "p2");
  c.retryConnection();
  EXPECT_FALSE(c.hasFallbackInformation());
  h.timers.runDue();
  EXPECT_EQ(h.program(), "p1");
  EXPECT_EQ(h.state().playerState, PLAYER_STATE::HOMEPAGE);

  settings::fallbackGroup.set("missing");
  c.playFallback();
  EXPECT_EQ(h.state().playerState, PLAYER_STATE::WEBCONTENT_IN_HOMEPAGE);
  EXPECT_EQ(h.program(), "p1");
  c.retryConnection();
  h.timers.runDue();
  EXPECT_EQ(h.state().playerState, PLAYER_STATE::HOMEPAGE);
}

TEST(PlayControlSecondary, PlaysOnlyWhatItIsGivenAndForwardsTouches) {
  PlaybackHarness h;
  settings::touchTimeout.set(30.0F);
  h.addGroup("g", sampleGroup);
  auto& main = h.start();
  PlayControl channel(h.environment(), main.playlists(), &main);
  EXPECT_EQ(channel.mainControl(), &main);
  channel.play();
  h.timers.runDue();
  EXPECT_EQ(channel.current().observableMainSlide().model(), nullptr);
  ASSERT_TRUE(channel.play(channel.findGroup("p2"), PlaylistLevel::content, false));
  EXPECT_EQ(channel.current().observableProgram().program(), main.findGroup("p2"));
  EXPECT_EQ(h.program(), "p1");  // the main controller plays on
  EXPECT_FALSE(main.touchTimeoutArmed());
  channel.startTouchTimeoutTimer();
  EXPECT_TRUE(main.touchTimeoutArmed());
}


TEST(PlayLogSlideRecorder, FactsOfASlidePlay) {
  auto root = sampleGroup();
  auto& slide = const_cast<TreeNode&>(static_cast<const TreeNode&>(*root->findGroup("p1-main-s2")));
  slide.setName("Offer \"A\"\n").setPlannedDuration(12.5).setCustomerRef("cust-7");
  PlaybackState state{PLAYER_STATE::SCHEDULER, SCHEDULER_STATE::ACTIVE_OTHER_CONTENT, Trigger(TriggerKind::TOUCH)};
  const TimePoint start = testing::localTime("2026-12-16 10:00");
  const PlayFacts f = PlayLogSlideRecorder::facts(state, slide, start);
  EXPECT_EQ(f.start, start);
  ASSERT_TRUE(f.composition && f.program && f.channel && f.contentGroup);
  EXPECT_EQ(f.composition->name, "Offer A");
  EXPECT_EQ(f.composition->id, "p1-main-s2");
  EXPECT_EQ(f.program->id, "p1");
  EXPECT_EQ(f.channel->id, "ch1");
  EXPECT_EQ(f.contentGroup->id, "group");
  EXPECT_EQ(f.estimatedDuration, 12.5);
  EXPECT_EQ(f.referenceId, "cust-7");
  EXPECT_EQ(f.trigger, "touch");
  EXPECT_EQ(f.scheduler, "active - no Schedule to play");
  TreeNode orphan("lonely", PlaylistLevel::slide);
  const PlayFacts none = PlayLogSlideRecorder::facts(state, orphan, start);
  EXPECT_FALSE(none.program);
  EXPECT_FALSE(none.referenceId);

  // A component's row: its slide's columns, its own planned duration, reference, name and id.
  ComponentPlay play{"c-1", "Banner", "ad-9", start, 4.0};
  const PlayFacts component = PlayLogSlideRecorder::facts(state, &slide, play);
  EXPECT_EQ(component.logType, PlayLog::LogType::Component);
  ASSERT_TRUE(component.composition && component.contentGroup);
  EXPECT_EQ(component.composition->id, "p1-main-s2");
  EXPECT_EQ(component.contentGroup->id, "group");
  EXPECT_EQ(component.estimatedDuration, 4.0);
  EXPECT_EQ(component.referenceId, "ad-9");
  EXPECT_EQ(component.customerId, "Banner");
  EXPECT_EQ(component.componentId, "c-1");
  EXPECT_EQ(component.trigger, "touch");
  const PlayFacts detached = PlayLogSlideRecorder::facts(state, nullptr, play);
  EXPECT_FALSE(detached.composition);
  EXPECT_EQ(detached.scheduler, "active - no Schedule to play");
  EXPECT_EQ(detached.componentId, "c-1");
  // A component without a duration of its own keeps the slide's planned one.
  ComponentPlay untimed{"c-2", "Logo", "ad-10", start, std::nullopt};
  EXPECT_EQ(PlayLogSlideRecorder::facts(state, &slide, untimed).estimatedDuration, 12.5);
  EXPECT_FALSE(PlayLogSlideRecorder::facts(state, nullptr, untimed).estimatedDuration);
}


// Views that leave slowly: a slide replaced twice before its view said it left (the one after it
// ended at once) still gets its play row when the layer drops it.
TEST(SlidePlays, ASlideDroppedBeforeItsViewLeftKeepsItsRow) {
  PlaybackHarness h;
  h.addGroup("group", sampleGroup);
  auto& c = h.start();
  h.driver.reset();  // from now on the views report nothing by themselves
  const std::string first = h.mainSlide();
  ASSERT_NE(first, "-");
  const std::size_t before = h.recorder.plays.size();
  h.seconds(10);  // the first slide's time is up: the second comes, the first's view still leaves
  SlideViewModel* second = c.current().layer(Timeline::main).model();
  ASSERT_NE(h.mainSlide(), first);
  second->shown();
  const std::string secondId = second->slide()->id();
  c.playNextSlide(second->slide(), PlaylistLevel::slide, false, false);  // it ended at once
  EXPECT_NE(h.mainSlide(), secondId);
  ASSERT_EQ(h.recorder.plays.size(), before + 1);
  EXPECT_EQ(h.recorder.plays.back().slide, first);
}

TEST(FrontViewStates, InfobarFollowsAndWritesItsSetting) {
  PlaybackHarness h;
  settings::infobar.set(true);
  auto& c = h.start();
  EXPECT_TRUE(c.frontStates().infobarVisible());
  c.frontStates().setInfobarVisible(false);
  EXPECT_FALSE(settings::infobar.get());
  c.frontStates().setDownloadProgress(1.5);
  EXPECT_DOUBLE_EQ(c.frontStates().downloadProgress(), 1.0);
  c.frontStates().setDownloadProgress(std::numeric_limits<double>::quiet_NaN());
  EXPECT_DOUBLE_EQ(c.frontStates().downloadProgress(), 1.0);
  c.frontStates().setIdentification(4711);
  EXPECT_TRUE(c.frontStates().identifying());
  const bool before = c.player().refresh();
  c.player().toggleRefresh();
  EXPECT_NE(c.player().refresh(), before);
}

}  // namespace
}  // namespace oblanto
