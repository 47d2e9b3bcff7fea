#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QUdpSocket>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include <sys/socket.h>
#include <unistd.h>

#include "base/encoding.h"
#include "base/logging/cloud_log.h"
#include "base/logging/log_center.h"
#include "base/settings/settings.h"
#include "followed_group.h"
#include "groups/model/sync_codec.h"
#include "groups/model/sync_group_key.h"
#include "groups/slave_sync_controller.h"
#include "playback/playback_harness.h"
#include "support/log_lines.h"
#include "sync_recorder.h"

namespace oblanto {
namespace {

using namespace std::chrono_literals;
using testing::followedGroup;
using testing::PlaybackHarness;
using testing::TreeNode;

SyncMessage message(SyncAction action, std::string syncid = "", double timecode = 0, std::string identifier = "grp") {
  SyncMessage m;
  m.set_action(action);
  m.set_syncid(std::move(syncid));
  m.set_timecode(timecode);
  m.set_identifier(std::move(identifier));
  return m;
}

SyncMessage status(std::vector<std::string> ids, std::string identifier = "grp") {
  SyncMessage m = message(SyncMessage::syncid_status, "1.0", 0, std::move(identifier));
  for (auto& id : ids) m.add_statusid(id);
  return m;
}

// m1 (20 s, sync id s1) with "late", a video shown after 2 s by its own timing, "brief", which ends
// after 4 s with no out-animation, and "fading", which fades out over its transition.
std::unique_ptr<TreeNode> componentGroup() {
  auto root = std::make_unique<TreeNode>("group", PlaylistLevel::root);
  TreeNode& main =
      root->add("ch", PlaylistLevel::channel).add("p", PlaylistLevel::program).add("p-main", PlaylistLevel::timeline);
  main.setLeading();
  TreeNode& m1 = main.add("m1", PlaylistLevel::slide).setCalculated("20").setSyncId("s1");
  ContentRef late;
  late.id = "late";
  late.kind = "video";
  late.delay = 2;
  late.syncId = "late";
  ContentRef brief;
  brief.id = "brief";
  brief.kind = "image";
  brief.absoluteDuration = 4;
  brief.syncId = "brief";
  brief.outType = animationType::noAnimation;
  ContentRef fading;
  fading.id = "fading";
  fading.kind = "text";
  fading.syncId = "fading";
  fading.outType = animationType::fade;
  m1.addContent(late).addContent(brief).addContent(fading);
  return root;
}

class SlaveSyncTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setCloudLogHandler([this](CloudLogReport r) { reports.push_back(std::move(r)); });
    settings::sync_enabled.set(true);
    settings::sync_master.set(false);
    settings::sync_identifier.set("grp");
    h.makeSyncController = [this](bool master) -> std::unique_ptr<SyncController> {
      if (master) return nullptr;
      return std::make_unique<SlaveSyncController>(*h.control);
    };
    h.addGroup("g", [] { return followedGroup(); });
  }
  void TearDown() override { setCloudLogHandler(nullptr); }

  SlaveSyncController& slave() { return *dynamic_cast<SlaveSyncController*>(h.control->syncController()); }
  void receive(const SyncMessage& m, double waited = 0) {
    slave().receiveSyncData(encodeSyncMessage(m), {}, waited);
    h.timers.runDue();
  }
  int reportsWith(const std::string& needle) const {
    int n = 0;
    for (const CloudLogReport& r : reports) n += r.message.find(needle) != std::string::npos;
    return n;
  }
  bool inSyncMode() {
    const PlaybackState& s = h.state();
    return h.control->syncInfo().syncing && h.control->current().syncState() == SYNC_STATE::SLAVE_OK &&
           s.playerState == PLAYER_STATE::SYNC && s.schedulerState == SCHEDULER_STATE::INACTIVE;
  }

  PlaybackHarness h;
  std::vector<CloudLogReport> reports;
};

TEST_F(SlaveSyncTest, StatusMessagesConfirmOrReplaceOnTheSecond) {
  h.start();
  ASSERT_EQ(h.mainSlide(), "m1");
  struct Step {
    const char* name;
    SyncMessage datagram;
    const char* mainAfter;
    bool syncing;
  } steps[] = {
      {"another group's status", status({"s2"}, "other"), "m1", false},
      {"no identifier at all", status({"s2"}, ""), "m1", false},
      {"first status naming s2", status({"s2"}), "m1", false},
      {"a status of what it shows clears the count", status({"sbg"}), "m1", true},
      {"first again", status({"s2"}), "m1", true},
      {"second replaces", status({"s2"}), "m2", true},
      {"an empty entry and an unknown id", status({"", "nothing"}), "m2", true},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    receive(s.datagram);
    EXPECT_EQ(h.mainSlide(), s.mainAfter);
    EXPECT_EQ(inSyncMode(), s.syncing);
  }
  EXPECT_EQ(h.control->syncInfo().slideID, "s2");
  // The slide shown in step is logged as played by the master.
  h.advance(10s);
  bool logged = false;
  for (const auto& play : h.recorder.plays) logged |= play.slide == "m2" && play.trigger == "Play by Sync Master";
  EXPECT_TRUE(logged);
}

TEST_F(SlaveSyncTest, RuntimeIdentifierTakesPrecedence) {
  h.start();
  h.control->setDynamicSyncIdentifier("other");
  receive(status({"s2"}));
  receive(status({"s2"}));
  EXPECT_EQ(h.mainSlide(), "m1");
  receive(status({"s2"}, "other"));
  receive(status({"s2"}, "other"));
  EXPECT_EQ(h.mainSlide(), "m2");
}

TEST_F(SlaveSyncTest, ReplacementIsMadeAheadAndShownAfterItsDelay) {
  h.start();
  SyncMessage replace = message(SyncMessage::replace_composition, "s3", 0.5);
  replace.set_from_id("s1");
  receive(replace);
  // The old slide no longer ends by itself, and the announced one is made already.
  EXPECT_TRUE(h.control->current().observableMainSlide().model()->durationTimer()->isPaused());
  ASSERT_NE(h.control->current().observableMainSlide().prepared(), nullptr);
  EXPECT_EQ(h.control->current().observableMainSlide().prepared()->slide()->id(), "m3");
  h.advance(499ms);
  EXPECT_EQ(h.mainSlide(), "m1");
  h.advance(1ms);
  EXPECT_EQ(h.mainSlide(), "m3");
  EXPECT_TRUE(inSyncMode());
  EXPECT_NEAR(h.control->syncInfo().skipDiff, 0.0, 1.0);
  EXPECT_FALSE(slave().watchdogArmed());  // an announcement confirms no master
}

TEST_F(SlaveSyncTest, StopCancelsEveryPendingAction) {
  h.start();
  SyncMessage replace = message(SyncMessage::replace_composition, "s3", 0.5);
  replace.set_from_id("s1");
  receive(replace);
  receive(message(SyncMessage::play_composition, "s2", 2.0));
  receive(message(SyncMessage::master_leave, "", 3.0));
  receive(status({"sbg"}));
  EXPECT_EQ(slave().pendingActions(), 4u);  // and the bound of m1's hold
  EXPECT_TRUE(slave().watchdogArmed());
  slave().stop();
  EXPECT_EQ(slave().pendingActions(), 0u);
  EXPECT_FALSE(slave().watchdogArmed());
  // Neither the play of s2 after 2 s nor the replacement by s3 comes; m1's own end, held for
  // the replacement, comes again at 10 s, so the slave does not stay on m1 for good.
  h.advance(9s);
  EXPECT_EQ(h.mainSlide(), "m1");
  h.advance(4s);
  EXPECT_EQ(h.mainSlide(), "m2");
  EXPECT_EQ(reportsWith("No Connection to Master"), 0);
}

// Actions wait by sync id, not by element: two content loads while they wait free the tree they
// were announced in, and what they play is the element of the tree loaded then.
TEST_F(SlaveSyncTest, PendingActionsPlayTheElementOfTheContentLoadedWhenTheyFire) {
  h.start();
  // A replacement of a slide not shown here is not hung on the slide a content load replaces.
  SyncMessage replace = message(SyncMessage::replace_composition, "s2", 25.0);
  replace.set_from_id("elsewhere");
  receive(replace);
  receive(message(SyncMessage::play_composition, "s3", 50.0));
  receive(status({"s2"}));
  for (int load = 0; load < 2; ++load) {
    h.control->reload();
    h.timers.runDue();
  }
  ASSERT_EQ(h.mainSlide(), "m1");
  h.advance(25s);
  ASSERT_EQ(h.mainSlide(), "m2");
  EXPECT_EQ(h.control->current().observableMainSlide().model()->slide(), h.control->groupBySyncId("s2"));
  h.advance(25s);
  ASSERT_EQ(h.mainSlide(), "m3");
  EXPECT_EQ(h.control->current().observableMainSlide().model()->slide(), h.control->groupBySyncId("s3"));
}

// A message sets in motion one action per element and layer, and a slide is held once, at most
// for its own duration and a margin: announcements an hour ahead naming every slide, a thousand
// times over and again later, leave one pending replacement and the loop going on; none of it is
// made an hour ahead.
TEST_F(SlaveSyncTest, AnnouncementsFarAheadCannotStopTheSlideLoop) {
  h.start();
  auto flood = [&](int rounds) {
    for (int round = 0; round < rounds; ++round) {
      for (const char* from : {"s1", "s2", "s3", "sbg"}) {
        SyncMessage replace = message(SyncMessage::replace_composition, round % 2 ? "s2" : "s3", 3599.0);
        replace.set_from_id(from);
        receive(replace);
      }
      receive(message(SyncMessage::play_composition, "s2", 3599.0));
      receive(message(SyncMessage::master_leave, "", 3599.0));
    }
  };
  flood(1000);
  EXPECT_EQ(h.control->current().observableMainSlide().prepared(), nullptr);
  // The replacement on main, the play, the leave and the bounds of the holds of m1 and bg.
  EXPECT_EQ(slave().pendingActions(), 5u);
  EXPECT_EQ(slave().heldSlides(), 2u);
  // m1 waits for its replacement 10 s and the margin, then its own 10 s run out.
  const double bound = 10 + SlaveSyncController::kHoldMarginSeconds;
  h.seconds(bound);
  EXPECT_EQ(slave().heldSlides(), 1u);
  flood(10);  // m1 is not held again
  h.seconds(10 - 0.1);
  EXPECT_EQ(h.mainSlide(), "m1");
  h.seconds(0.2);
  EXPECT_EQ(h.mainSlide(), "m2");
  // Each new slide is held once in its turn, and goes on.
  flood(10);
  h.seconds(bound + 10);
  EXPECT_EQ(h.mainSlide(), "m3");
  EXPECT_LE(slave().pendingActions(), 5u);
}

TEST_F(SlaveSyncTest, ASilentMasterIsLeftAfterTwelveSeconds) {
  h.start();
  receive(status({"s1"}));
  ASSERT_TRUE(inSyncMode());
  h.advance(6s);
  receive(status({"s1"}));  // re-arms the watchdog
  h.advance(11999ms);
  EXPECT_TRUE(inSyncMode());
  EXPECT_EQ(reportsWith("No Connection to Master for 12 Seconds"), 0);
  h.advance(1ms);
  EXPECT_EQ(reportsWith("No Connection to Master for 12 Seconds"), 1);
  EXPECT_EQ(reports.back().level, LogLevel::failure);
  EXPECT_EQ(h.control->current().syncState(), SYNC_STATE::SLAVE_ERROR);
  EXPECT_FALSE(h.control->syncInfo().syncing);
  // Its own programme again: the schedule's, or default playback where there is none.
  EXPECT_NE(h.state().playerState, PLAYER_STATE::SYNC);
  EXPECT_NE(h.mainSlide(), "-");
}

TEST_F(SlaveSyncTest, CompositionActions) {
  h.start();
  // A manual play after its delay.
  receive(message(SyncMessage::play_composition, "s3", 2.0));
  h.advance(1999ms);
  EXPECT_EQ(h.mainSlide(), "m1");
  h.advance(1ms);
  EXPECT_EQ(h.mainSlide(), "m3");
  // Pause and resume of the shown slide hold and release its end.
  receive(message(SyncMessage::pause_composition, "s3"));
  EXPECT_TRUE(h.control->current().observableMainSlide().model()->durationTimer()->isPaused());
  receive(message(SyncMessage::resume_composition, "s3"));
  EXPECT_FALSE(h.control->current().observableMainSlide().model()->durationTimer()->isPaused());
  // Nothing for the announcements without a receiver's part, nor for an unknown id.
  receive(message(SyncMessage::current_composition, "s1"));
  receive(message(SyncMessage::out_animation_start, "s1"));
  receive(message(SyncMessage::pause_video, "s1"));
  receive(message(SyncMessage::play_composition, "nothing"));
  h.advance(1s);
  EXPECT_EQ(h.mainSlide(), "m3");
  // The master's departure, once in sync mode, after its delay.
  receive(status({"s3"}));
  ASSERT_TRUE(inSyncMode());
  receive(message(SyncMessage::master_leave, "", 1.0));
  EXPECT_TRUE(inSyncMode());
  h.advance(1s);
  EXPECT_FALSE(h.control->syncInfo().syncing);
  EXPECT_EQ(h.control->current().syncState(), SYNC_STATE::SLAVE_ERROR);
  // A stop only when the message says stopped.
  SyncMessage stop = message(SyncMessage::stop_composition);
  receive(stop);
  h.advance(10ms);
  EXPECT_NE(h.mainSlide(), "-");
  stop.set_playbackstate(SyncMessage::stopped);
  receive(stop);
  EXPECT_EQ(h.mainSlide(), "-");
  EXPECT_EQ(h.state().trigger.kind, TriggerKind::SYNC_STOP);
}

TEST_F(SlaveSyncTest, BadDatagramsChangeNothing) {
  h.start();
  testing::LogLines lines;
  auto withTimecode = [](double t) {
    SyncMessage m = message(SyncMessage::play_composition, "s3", t);
    return encodeSyncMessage(m);
  };
  SyncMessage many = status({});
  for (int i = 0; i < 1000; ++i) many.add_statusid("s2");
  SyncMessage emptySync = message(SyncMessage::play_composition, "");
  const std::string datagrams[] = {
      "",
      "\xff",
      std::string("\x08\x80", 2),
      std::string("\x10\x05", 2),
      std::string(8 * 1024 + 1, 'x'),
      encodeSyncMessage(message(static_cast<SyncAction>(15), "s3")),
      encodeSyncMessage(message(static_cast<SyncAction>(-1), "s3")),
      encodeSyncMessage(emptySync),
      encodeSyncMessage(many),
      encodeSyncMessage(many),
      withTimecode(std::numeric_limits<double>::quiet_NaN()),
      withTimecode(std::numeric_limits<double>::infinity()),
      withTimecode(1e9),
      withTimecode(1e9),
  };
  for (const std::string& d : datagrams) {
    slave().receiveSyncData(d);
    h.timers.runDue();
  }
  EXPECT_EQ(slave().pendingActions(), 0u);
  h.advance(1s);
  EXPECT_EQ(h.mainSlide(), "m1");
  EXPECT_FALSE(h.control->syncInfo().syncing);
  // One line a minute for each kind of refusal.
  EXPECT_EQ(lines.count("sync datagram dropped: too many status ids"), 1);
  EXPECT_EQ(lines.count("sync datagram dropped: timecode out of range"), 1);
  EXPECT_EQ(lines.count("sync datagram dropped: datagram too large"), 1);
}

// Datagrams whose sync id is no UTF-8 are no message; the runtime's complaint about each goes to
// the player's log, folded, not one line each to standard error.
TEST_F(SlaveSyncTest, DatagramsWithIdsOfNoUtf8FoldInTheLog) {
  h.start();
  testing::LogLines lines;
  char path[] = "/tmp/slave-sync-stderr-XXXXXX";
  const int capture = mkstemp(path);
  ASSERT_GE(capture, 0);
  std::fflush(stderr);
  const int saved = dup(STDERR_FILENO);
  dup2(capture, STDERR_FILENO);
  // syncid (field 2) of bytes that are no UTF-8, the group's identifier (field 7).
  const std::string datagram = std::string("\x08\x03\x12\x04\xff\xfe\xc0\x80\x3a\x03grp", 13);
  for (int i = 0; i < 1000; ++i) slave().receiveSyncData(datagram);
  h.timers.runDue();
  log::flush();
  std::fflush(stderr);
  dup2(saved, STDERR_FILENO);
  close(saved);
  std::ifstream in(path);
  const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  close(capture);
  std::remove(path);
  auto count = [](const std::string& text, const std::string& needle) {
    int n = 0;
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
  };
  EXPECT_LE(count(written, "UTF-8"), static_cast<int>(LogCenter::kFoldingBurst) + 1);
  EXPECT_GE(lines.count("invalid UTF-8"), 1);
  EXPECT_LE(lines.count("invalid UTF-8"), static_cast<int>(LogCenter::kFoldingBurst) + 1);
  EXPECT_EQ(lines.count("sync datagram dropped: not a sync message"), 1);
  EXPECT_EQ(slave().pendingActions(), 0u);
}

// The component actions on m1's components: "late" shows after 2 s by its own timing, "brief"
// ends after 4 s with no out-animation, "fading" fades out over its transition.
TEST_F(SlaveSyncTest, ComponentActionsFollowTheMastersTiming) {
  h.addGroup("components", componentGroup);
  h.removeGroup("g");
  h.start();
  ASSERT_EQ(h.mainSlide(), "m1");
  auto component = [](SyncAction action, const char* id, double timecode, double duration = 0) {
    SyncMessage m = message(action, id, timecode);
    m.set_duration(duration);
    return m;
  };
  auto timecode = [](const char* id, double position, double rate) {
    SyncMessage m = message(SyncMessage::component_timecode, id, position);
    m.set_playbackrate(rate);
    return m;
  };
  struct Step {
    const char* name;
    std::optional<SyncMessage> datagram;
    std::chrono::milliseconds advance;
    std::vector<std::string> journal;  // what the components did meanwhile
    double waited = 0;                 // s the datagram waited in the host before it was read
  } steps[] = {
      {"announced start, not yet due", component(SyncMessage::play_component, "late", 0.5), 499ms, {}},
      {"shown at the master's moment", std::nullopt, 1ms, {"play video late"}},
      {"its own delayed showing no longer comes", std::nullopt, 3s, {}},
      {"an end without animation waits its duration",
       component(SyncMessage::stop_component, "brief", 0.5, 1.5),
       1999ms,
       {}},
      {"and then stops", std::nullopt, 1ms, {"stop image brief"}},
      {"its own end no longer comes", std::nullopt, 5s, {}},
      {"a fade runs over the duration",
       component(SyncMessage::stop_component, "fading", 0.5, 1.25),
       500ms,
       {"stopOver text fading 1250ms"}},
      {"paused from the master", component(SyncMessage::pause_component, "late", 0), 0ms, {"pause video late"}},
      {"resumed from the master", component(SyncMessage::resume_component, "late", 0), 0ms, {"resume video late"}},
      {"an unknown component", component(SyncMessage::play_component, "nothing", 0), 1s, {}},
      {"a time code goes to the video with its rate",
       timecode("late", 7.25, 0.5),
       0ms,
       {"masterTime video late 7250ms x50%"}},
      {"a time code that waited in the host: the master played on meanwhile",
       timecode("late", 7.25, 0.5),
       0ms,
       {"masterTime video late 7270ms x50%"},
       0.04},
      {"a wait does not move a paused master's position",
       timecode("late", 7.25, 0.0),
       0ms,
       {"masterTime video late 7250ms x0%"},
       0.04},
      {"a time code for another sync id", timecode("nothing", 7.25, 1.0), 0ms, {}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    h.factory.clear();
    if (s.datagram) receive(*s.datagram, s.waited);
    h.advance(s.advance);
    EXPECT_EQ(h.factory.journal(), s.journal);
  }
  // stop() with an announced start pending: nothing comes of it.
  receive(component(SyncMessage::play_component, "late", 0.5));
  EXPECT_EQ(slave().pendingActions(), 1u);
  slave().stop();
  h.factory.clear();
  h.advance(2s);
  EXPECT_TRUE(h.factory.journal().empty());
}

// Component actions whose ids name nothing shown, a new id each, as a neighbour without the key
// can send them: a few wait, the oldest giving way, and one for a shown component still plays.
TEST_F(SlaveSyncTest, ComponentActionsForIdsNothingShowsWaitAmongAFew) {
  h.addGroup("components", componentGroup);
  h.removeGroup("g");
  h.start();
  ASSERT_EQ(h.mainSlide(), "m1");
  SyncMessage shown = message(SyncMessage::play_component, "late", 0.5);
  receive(shown);
  for (int i = 0; i < 2000; ++i) {
    std::string id = std::to_string(i);
    id.resize(250, 'x');
    receive(message(i % 2 ? SyncMessage::stop_component : SyncMessage::play_component, id, 3600));
  }
  EXPECT_EQ(slave().pendingActions(), 1 + SlaveSyncController::kMaxUnshownComponentActions);
  h.factory.clear();
  h.advance(1s);
  EXPECT_EQ(h.factory.journal(), (std::vector<std::string>{"play video late"}));
  EXPECT_EQ(slave().pendingActions(), SlaveSyncController::kMaxUnshownComponentActions);
}

// A time code for a video the master shows already: a video still waiting for its own delay is
// shown first, then given the master's position and rate, and the master counts as heard.
TEST_F(SlaveSyncTest, ATimeCodeShowsADelayedVideoAndPositionsIt) {
  h.addGroup("components", componentGroup);
  h.removeGroup("g");
  h.start();
  ASSERT_EQ(h.mainSlide(), "m1");
  SyncMessage m = message(SyncMessage::component_timecode, "late", 3.0);
  m.set_playbackrate(1.0);
  h.factory.clear();
  receive(m);
  EXPECT_EQ(h.factory.journal(), (std::vector<std::string>{"play video late", "masterTime video late 3000ms x100%"}));
  EXPECT_TRUE(inSyncMode());
  h.factory.clear();
  m.set_timecode(4.0);
  receive(m);
  EXPECT_EQ(h.factory.journal(), (std::vector<std::string>{"masterTime video late 4000ms x100%"}));
}

// With the group's key configured, a slave takes only datagrams tagged with it, each once, and
// only near its own clock.
class KeyedSlaveSyncTest : public SlaveSyncTest {
 protected:
  void SetUp() override {
    std::ofstream(dir.path() / "managed.json")
        << R"({"sync.groupKey": ")" << encodeBase64(std::string(32, 'k')) << R"("})";
    SlaveSyncTest::SetUp();
  }
  SyncMessage stamped(SyncMessage m, const std::string& uuid, double clockOffset = 0) {
    m.set_uuid(uuid);
    m.set_clock(std::chrono::duration<double>(h.timers.now().time_since_epoch()).count() + clockOffset);
    return m;
  }
  void receiveBytes(const std::string& bytes) {
    slave().receiveSyncData(bytes);
    h.timers.runDue();
  }
  testing::TempDir dir;
  testing::ScopedEnv managed{"OBLANTO_MANAGED_CONFIG", (dir.path() / "managed.json").string()};
  SyncGroupKey key = *SyncGroupKey::fromBase64(encodeBase64(std::string(32, 'k')));
  SyncGroupKey otherKey = *SyncGroupKey::fromBase64(encodeBase64(std::string(32, 'o')));
};

TEST_F(KeyedSlaveSyncTest, TakesOnlyFreshDatagramsTaggedWithTheKey) {
  h.start();
  testing::LogLines lines;
  const std::string signedStatus = key.sign(encodeSyncMessage(stamped(status({"s2"}), "U1")));
  struct Step {
    const char* name;
    std::string bytes;
    bool replacePending;
    const char* mainAfter;
  } steps[] = {
      {"unsigned", encodeSyncMessage(stamped(status({"s2"}), "U0")), false, "m1"},
      {"tag made with another key", otherKey.sign(encodeSyncMessage(stamped(status({"s2"}), "U0"))), false, "m1"},
      {"signed: the first status notes the difference", signedStatus, true, "m1"},
      {"the same datagram again", signedStatus, true, "m1"},
      {"signed, but its clock 121 s behind", key.sign(encodeSyncMessage(stamped(status({"s2"}), "U2", -121))), true,
       "m1"},
      {"signed and fresh: the second status replaces", key.sign(encodeSyncMessage(stamped(status({"s2"}), "U3"))),
       false, "m2"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    receiveBytes(s.bytes);
    EXPECT_EQ(slave().replacePending(), s.replacePending);
    EXPECT_EQ(h.mainSlide(), s.mainAfter);
  }
  EXPECT_EQ(lines.count("sync datagram dropped: no valid group key tag"), 1);
  EXPECT_EQ(lines.count("sync datagram dropped: replayed"), 1);
  EXPECT_EQ(lines.count("sync datagram dropped: clock too far from ours"), 1);
  EXPECT_EQ(lines.count(encodeBase64(std::string(32, 'k'))), 0);
}

TEST_F(KeyedSlaveSyncTest, AnUnusableKeyTakesNothing) {
  std::ofstream(dir.path() / "managed.json") << R"({"sync.groupKey": "c2hvcnQ="})";
  testing::LogLines lines;
  h.start();
  EXPECT_EQ(lines.count("sync.groupKey is not base64 of 32 or more bytes"), 1);
  for (int i = 0; i < 2; ++i) receive(status({"s2"}));
  EXPECT_EQ(h.mainSlide(), "m1");
  EXPECT_FALSE(slave().replacePending());
}

// The datagrams come over the group from socat, encoded by protoc.
TEST_F(SlaveSyncTest, FollowsDatagramsFromTheGroup) {
  if (std::getenv("OBLANTO_NO_NETNS")) GTEST_SKIP() << "needs a network namespace of its own (root or user namespaces)";
  h.start();
  ASSERT_TRUE(testing::waitUntil([&] {
    h.timers.runDue();
    return slave().ready();
  }));
  testing::ProtocOracle protoc;
  bool ok = false;
  const std::string datagram =
      protoc.encode("action: syncid_status syncid: \"1.0\" statusid: \"s2\" identifier: \"grp\"", &ok);
  ASSERT_TRUE(ok);
  testing::TempDir dir;
  std::ofstream(dir.path() / "status.bin", std::ios::binary) << datagram;
  for (int i = 0; i < 2; ++i) {
    testing::SocatProcess send(
        {"socat", "-u", "FILE:" + (dir.path() / "status.bin").string(), "UDP4-DATAGRAM:239.255.1.10:48500"});
    // The first one only notes the difference, the second replaces.
    const bool seen = testing::waitUntil([&] {
      QCoreApplication::processEvents();
      h.timers.runDue();
      return i == 0 ? slave().replacePending() : h.mainSlide() == "m2";
    });
    EXPECT_TRUE(seen);
  }
  EXPECT_EQ(h.mainSlide(), "m2");
  EXPECT_TRUE(inSyncMode());
}

// The descriptor of this process's socket bound to the sync port, found by its inode.
int syncSocketDescriptor() {
  std::ifstream udp("/proc/net/udp");
  std::string line, inode;
  while (std::getline(udp, line)) {
    if (line.find(":BD74 ") == std::string::npos) continue;
    std::istringstream fields(line);
    std::string field;
    for (int i = 0; i < 10 && fields >> field; ++i) inode = field;
  }
  if (inode.empty()) return -1;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    if (std::filesystem::read_symlink(entry.path(), error).string() == "socket:[" + inode + "]")
      return std::stoi(entry.path().filename().string());
  }
  return -1;
}

// The slave's socket breaks under it (shut down for receiving, so nothing more could come): the
// line, SLAVE_ERROR, and a socket of its own again a second later, on which the master's next
// status finds it in step as before.
TEST_F(SlaveSyncTest, ASocketThatBreaksIsReportedAndSetUpAgain) {
  if (std::getenv("OBLANTO_NO_NETNS")) GTEST_SKIP() << "needs a network namespace of its own (root or user namespaces)";
  h.start();
  auto events = [&] {
    QCoreApplication::processEvents();
    h.timers.runDue();
  };
  ASSERT_TRUE(testing::waitUntil([&] {
    events();
    return slave().ready();
  }));
  QUdpSocket master;
  auto sendStatus = [&] {
    const QByteArray bytes = QByteArray::fromStdString(encodeSyncMessage(status({"sbg"})));
    master.writeDatagram(bytes, QHostAddress("239.255.1.10"), 48500);
  };
  sendStatus();
  ASSERT_TRUE(testing::waitUntil([&] {
    events();
    return inSyncMode();
  }));

  const int descriptor = syncSocketDescriptor();
  ASSERT_GE(descriptor, 0);
  ::shutdown(descriptor, SHUT_RD);
  const std::string line = "sync interrupted with error ";
  ASSERT_TRUE(testing::waitUntil([&] {
    events();
    return reportsWith(line) > 0;
  }));
  EXPECT_EQ(reportsWith(line), 1);
  EXPECT_EQ(reports.back().message, line + "the socket was shut down for receiving");
  EXPECT_EQ(reports.back().level, LogLevel::notice);
  EXPECT_EQ(h.control->current().syncState(), SYNC_STATE::SLAVE_ERROR);
  // Closed at once, set up again after the pause.
  h.advance(999ms);
  EXPECT_FALSE(slave().ready());
  h.advance(1ms);
  ASSERT_TRUE(slave().ready());
  EXPECT_NE(syncSocketDescriptor(), -1);
  sendStatus();
  EXPECT_TRUE(testing::waitUntil([&] {
    events();
    return h.control->current().syncState() == SYNC_STATE::SLAVE_OK;
  }));
  EXPECT_TRUE(inSyncMode());
  EXPECT_EQ(reportsWith(line), 1);
}

// A master played by Python's protobuf runtime (tests/groups/fake_sync_peer.py): two statuses
// naming s2, then the announcement of s3 half a second ahead.
TEST_F(SlaveSyncTest, FollowsAScriptedMasterOfAnotherImplementation) {
  if (std::getenv("OBLANTO_NO_NETNS")) GTEST_SKIP() << "needs a network namespace of its own (root or user namespaces)";
  h.start();
  ASSERT_TRUE(testing::waitUntil([&] {
    h.timers.runDue();
    return slave().ready();
  }));
  testing::TempDir dir;
  std::ofstream(dir.path() / "script.json") << R"([
    {"message": {"action": "syncid_status", "syncid": "1.0", "statusid": ["s2"], "identifier": "grp"}},
    {"after": 0.2, "message": {"action": "syncid_status", "syncid": "1.2", "statusid": ["s2"], "identifier": "grp"}},
    {"after": 0.2, "message": {"action": "replace_composition", "syncid": "s3", "from_id": "s2", "timecode": 0.5,
                               "identifier": "grp"}}])";
  testing::SocatProcess peer({"/usr/bin/python3", std::string(OBLANTO_SRC_DIR) + "/../tests/groups/fake_sync_peer.py",
                              (dir.path() / "script.json").string()});
  ASSERT_TRUE(testing::waitUntil([&] {
    QCoreApplication::processEvents();
    h.timers.runDue();
    return h.mainSlide() == "m2" && slave().pendingActions() == 2;  // the replacement, the bound of m2's hold
  }));
  h.advance(499ms);
  EXPECT_EQ(h.mainSlide(), "m2");
  h.advance(1ms);
  EXPECT_EQ(h.mainSlide(), "m3");
  EXPECT_TRUE(inSyncMode());
}

}  // namespace
}  // namespace oblanto
