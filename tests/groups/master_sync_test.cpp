/*
 * Runs a MasterSyncController inside a playback harness and checks what it sends to its group. The
 * harness clock moves only when a test advances it, which fires the controller's timers; the
 * datagrams travel over real UDP to a SyncRecorder, so their arrival has to be awaited. The
 * received bytes are then decoded and compared with the harness clock and the playback state. A
 * recorder has to be ready before the master sends, since a datagram sent earlier is lost to it.
 * Recorder, master and the blocking peer all use port 48500.
 */
#include <gtest/gtest.h>

#include <QUdpSocket>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <thread>

#include "base/encoding.h"
#include "base/logging/cloud_log.h"
#include "base/settings/settings.h"
#include "base/text.h"
#include "groups/master_sync_controller.h"
#include "groups/model/sync_codec.h"
#include "groups/model/sync_group_key.h"
#include "playback/playback_harness.h"
#include "support/log_lines.h"
#include "sync_recorder.h"

namespace oblanto {
namespace {

using namespace std::chrono_literals;
using testing::PlaybackHarness;
using testing::ProtocOracle;
using testing::SocatProcess;
using testing::SyncRecorder;
using testing::TreeNode;

// A program with a looping background slide "bg" and a leading main timeline of three slides of
// 10 s: "m1", "m2" and one without a sync id; the foreground has none.
std::unique_ptr<TreeNode> syncedGroup(bool withSyncIds = true, const char* firstSeconds = "10") {
  // With withSyncIds false the slides keep their places but carry empty ids. firstSeconds changes
  // the length of m1 alone, which moves the first change of the main timeline.
  auto root = std::make_unique<TreeNode>("group", PlaylistLevel::root);
  TreeNode& p = root->add("ch", PlaylistLevel::channel).add("p", PlaylistLevel::program);
  TreeNode& bg = p.add("p-bg", PlaylistLevel::timeline);
  bg.setMode(PlaybackType::loop);
  bg.add("bg", PlaylistLevel::slide).setCalculated("60").setSyncId(withSyncIds ? "bg" : "");
  TreeNode& main = p.add("p-main", PlaylistLevel::timeline);
  main.setLeading();
  main.add("m1", PlaylistLevel::slide).setCalculated(firstSeconds).setSyncId(withSyncIds ? "m1" : "");
  main.add("m2", PlaylistLevel::slide).setCalculated("10").setSyncId(withSyncIds ? "m2" : "");
  main.add("m3", PlaylistLevel::slide).setCalculated("10");
  return root;
}

// Holds the harness, the protoc decoder and the collected cloud reports for one test. The settings
// and the controller factory are put in place before the test body calls h.start(), so a test that
// needs another factory replaces it before that call.
class MasterSyncTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp at once, so neither the handler nor the settings are touched
    // and the test body does not run.
    if (std::getenv("OBLANTO_NO_NETNS"))
      GTEST_SKIP() << "needs a network namespace of its own (root or user namespaces)";
    setCloudLogHandler([this](CloudLogReport r) { reports.push_back(std::move(r)); });
    settings::sync_enabled.set(true);
    settings::sync_master.set(true);
    settings::sync_identifier.set("grp");
    settings::sync_action_delay.set(2.5);
    // The harness asks for a controller by role. These tests cover the master, so a request for a
    // slave gets none.
    h.makeSyncController = [this](bool master) -> std::unique_ptr<SyncController> {
      if (!master) return nullptr;
      ++made;
      return std::make_unique<MasterSyncController>(*h.control);
    };
  }
  // The handler writes into reports through this, so it has to go before the fixture is destroyed.
  void TearDown() override { setCloudLogHandler(nullptr); }

  // Null when playback has no sync controller or one of another type, hence the assertions on it
  // after each start.
  MasterSyncController* master() { return dynamic_cast<MasterSyncController*>(h.control->syncController()); }
  // Seconds on the harness clock, the same time base as the timestamps in the messages, so both
  // can be compared directly.
  double now() const { return std::chrono::duration<double>(h.timers.now().time_since_epoch()).count(); }

  // Each datagram decoded by our codec and, as an outside check, by protoc.
  std::vector<SyncMessage> decoded(const std::vector<std::string>& datagrams) {
    // A datagram our codec refuses is marked as a failure and left out, so the result may be
    // shorter than the input. Each remaining one must also name the group "grp" in protoc's text.
    std::vector<SyncMessage> all;
    for (const std::string& d : datagrams) {
      bool ok = false;
      const std::string text = protoc.decode(d, &ok);
      EXPECT_TRUE(ok) << testing::toHex(d);
      auto m = decodeSyncMessage(d);
      EXPECT_TRUE(m);
      if (!m) continue;
      EXPECT_NE(text.find("identifier: \"grp\""), std::string::npos) << text;
      all.push_back(*m);
    }
    return all;
  }
  // For polling: it decodes the whole list again on each call, without starting protoc, and skips
  // what does not decode.
  static std::vector<SyncMessage> decodedQuietly(const std::vector<std::string>& datagrams) {
    std::vector<SyncMessage> all;
    for (const std::string& d : datagrams)
      if (auto m = decodeSyncMessage(d)) all.push_back(*m);
    return all;
  }
  int reportsWith(const std::string& needle) const {
    int n = 0;
    // The comparison adds 0 or 1, so a report counts once however often the text occurs in it.
    for (const CloudLogReport& r : reports) n += r.message.find(needle) != std::string::npos;
    return n;
  }

  PlaybackHarness h;
  ProtocOracle protoc;
  std::vector<CloudLogReport> reports;
  int made = 0;
};

TEST_F(MasterSyncTest, SendsWhatItShowsEverySecondAndEveryManualPlayAndStop) {
  SyncRecorder recorder;
  ASSERT_TRUE(recorder.ready());
  h.addGroup("g", [] { return syncedGroup(); });
  h.start();
  ASSERT_NE(master(), nullptr);
  ASSERT_TRUE(master()->ready());
  // The ids come from all that is shown, background first, and not only from the leading timeline.
  EXPECT_EQ(master()->statusIds(), (std::vector<std::string>{"bg", "m1"}));

  h.advance(999ms);
  h.advance(1ms);
  auto sent = decoded(recorder.waitFor(1));
  ASSERT_EQ(sent.size(), 1u);
  const SyncMessage& status = sent[0];
  EXPECT_EQ(status.action(), SyncMessage::syncid_status);
  EXPECT_EQ(std::vector<std::string>(status.statusid().begin(), status.statusid().end()),
            (std::vector<std::string>{"bg", "m1"}));
  // In a status the syncid field holds the clock as text; the ids shown are in statusid. In the
  // other actions syncid names the slide or component.
  EXPECT_EQ(status.syncid(), decimalText(now()));
  EXPECT_DOUBLE_EQ(status.timestamp(), now());
  EXPECT_DOUBLE_EQ(status.playbackrate(), 1.0);
  EXPECT_EQ(status.timecode(), 0.0);
  EXPECT_EQ(status.uuid().size(), 36u);
  // 36 characters is the usual uuid length with its hyphens; with no a to f in it, its hex letters
  // have to be upper case.
  EXPECT_EQ(status.uuid().find_first_of("abcdef"), std::string::npos);
  EXPECT_EQ(h.control->current().syncState(), SYNC_STATE::MASTER_OK);
  EXPECT_EQ(h.control->syncInfo().slideID, "m1");

  // The next second another status, with its own time, clock and uuid.
  h.advance(1s);
  sent = decoded(recorder.waitFor(2));
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_NE(sent[1].uuid(), sent[0].uuid());
  EXPECT_NE(sent[1].syncid(), sent[0].syncid());

  // A slide stepped by hand is followed after the action delay.
  h.control->play(h.control->findGroup("m2"), PlaylistLevel::slide, true);
  sent = decoded(recorder.waitFor(3));
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[2].action(), SyncMessage::play_composition);
  EXPECT_EQ(sent[2].syncid(), "m2");
  EXPECT_EQ(std::vector<std::string>(sent[2].statusid().begin(), sent[2].statusid().end()),
            (std::vector<std::string>{"MANUEL PLAY"}));
  // The timecode is the delay itself, 2.5 s from sync_action_delay in SetUp, and the timestamp is
  // the moment the action is due, now plus that delay.
  EXPECT_DOUBLE_EQ(sent[2].timecode(), 2.5);
  EXPECT_DOUBLE_EQ(sent[2].timestamp(), now() + 2.5);
  ASSERT_TRUE(master()->latestManuelAction());
  EXPECT_EQ(master()->latestManuelAction()->uuid(), sent[2].uuid());

  h.control->stop();
  sent = decoded(recorder.waitFor(4));
  ASSERT_EQ(sent.size(), 4u);
  // A stop is announced as master_leave with the same delay, but names no slide and has a playback
  // rate of 0.
  EXPECT_EQ(sent[3].action(), SyncMessage::master_leave);
  EXPECT_DOUBLE_EQ(sent[3].timestamp(), now() + 2.5);
  EXPECT_DOUBLE_EQ(sent[3].timecode(), 2.5);
  EXPECT_EQ(sent[3].playbackrate(), 0.0);
  EXPECT_EQ(sent[3].syncid(), "");
}

// With the group's key the datagrams carry its tag; protoc, a reader without the key, still reads
// the message.
TEST_F(MasterSyncTest, WithTheGroupKeyEveryDatagramIsTagged) {
  testing::TempDir dir;
  std::ofstream(dir.path() / "managed.json")
      << R"({"sync.groupKey": ")" << encodeBase64(std::string(40, 'k')) << R"("})";
  // The key file and the variable naming it are in place before the start, and both last until the
  // end of the test.
  testing::ScopedEnv managed("OBLANTO_MANAGED_CONFIG", (dir.path() / "managed.json").string());
  SyncRecorder recorder;
  ASSERT_TRUE(recorder.ready());
  h.addGroup("g", [] { return syncedGroup(); });
  h.start();
  ASSERT_TRUE(master() && master()->ready());
  h.advance(1s);
  master()->sendManualSyncPacket("m2", 0);
  const auto datagrams = recorder.waitFor(2);
  ASSERT_EQ(datagrams.size(), 2u);
  const SyncGroupKey key = *SyncGroupKey::fromBase64(encodeBase64(std::string(40, 'k')));
  const SyncGroupKey other = *SyncGroupKey::fromBase64(encodeBase64(std::string(40, 'o')));
  // Checking a second key of the same length shows that the tag depends on the key and not merely
  // on being there.
  for (const std::string& d : datagrams) {
    EXPECT_TRUE(key.verify(d));
    EXPECT_FALSE(other.verify(d));
  }
  // socat writes each datagram from a process of its own, so their order may change on the way.
  std::set<std::string> actions;
  // Action and id are joined so that the set can be searched without regard to order. The status
  // is matched by its prefix, because its syncid is the clock and changes.
  for (const SyncMessage& m : decoded(datagrams)) actions.insert(syncActionName(m.action()) + " " + m.syncid());
  EXPECT_EQ(actions.count("play_composition m2"), 1u);
  EXPECT_EQ(std::count_if(actions.begin(), actions.end(),
                          [](const std::string& a) { return a.starts_with("syncid_status"); }),
            1);
  EXPECT_EQ(h.control->current().syncState(), SYNC_STATE::MASTER_OK);
}

TEST_F(MasterSyncTest, NothingWithASyncIdSendsNoStatus) {
  SyncRecorder recorder;
  ASSERT_TRUE(recorder.ready());
  h.addGroup("g", [] { return syncedGroup(false); });
  h.start();
  ASSERT_TRUE(master() && master()->ready());
  // Three seconds would bring three statuses. The state is an error although the socket is ready,
  // since there is nothing to tell the group.
  h.advance(3s);
  EXPECT_EQ(h.control->current().syncState(), SYNC_STATE::MASTER_ERROR);
  // A marker of our own: the first datagram the group saw.
  master()->sendManualSyncPacket("marker", 0);
  auto sent = decoded(recorder.waitFor(1));
  ASSERT_GE(sent.size(), 1u);
  EXPECT_EQ(sent[0].syncid(), "marker");
}

// A port that cannot be bound: the alert every 1 to 2 s, MASTER_ERROR; and a controller dropped
// in that loop never sets itself up again once the port is free.
TEST_F(MasterSyncTest, FailedSetUpRetriesUntilStoppedAndNeverAfter) {
  // socat takes the master's port first, so that binding it fails. The wait is needed because the
  // process starts on its own time.
  auto holder = std::make_unique<SocatProcess>(std::vector<std::string>{"socat", "-u", "UDP4-RECV:48500", "/dev/null"});
  ASSERT_TRUE(testing::waitUntil(testing::syncPortBound));
  h.addGroup("g", [] { return syncedGroup(); });
  h.start();
  ASSERT_NE(master(), nullptr);
  EXPECT_FALSE(master()->ready());
  EXPECT_EQ(h.control->current().syncState(), SYNC_STATE::MASTER_ERROR);
  // Has to match the logged text letter for letter, its spelling included.
  const std::string alert = ", casused sync to fail setup";
  EXPECT_EQ(reportsWith(alert), 1);
  h.advance(6s);
  // One report comes at the start. Six more seconds add three with gaps of 2 s and six with gaps
  // of 1 s, so the total lies between 4 and 7.
  EXPECT_GE(reportsWith(alert), 4);
  EXPECT_LE(reportsWith(alert), 7);
  EXPECT_EQ(reports.back().level, LogLevel::alert);
  EXPECT_TRUE(reports.back().ignoreAtStart);
  EXPECT_EQ(reports.back().message.rfind("SYNC: ", 0), 0u);

  // The controller is stopped in the middle of its loop, and kept.
  master()->stop();
  const int failures = reportsWith(alert);
  // The port must be free before the recorder can take it, and the controller is stopped before
  // that, or it could set itself up in between.
  holder.reset();
  SyncRecorder recorder;
  ASSERT_TRUE(recorder.ready());
  // Longer than several retry gaps, so a retry left scheduled would show as a new report or as a
  // datagram.
  h.advance(10s);
  EXPECT_EQ(reportsWith(alert), failures);
  QUdpSocket probe;
  const QByteArray marker = QByteArray::fromStdString(encodeSyncMessage([] {
    SyncMessage m;
    m.set_syncid("marker");
    return m;
  }()));
  // Sent through a plain socket, past the controller. As the marker is the only datagram recorded,
  // the recorder was listening and the stopped master sent nothing.
  probe.writeDatagram(marker, QHostAddress("239.255.1.10"), 48500);
  auto all = recorder.waitFor(1);
  ASSERT_GE(all.size(), 1u);
  EXPECT_EQ(all[0], marker.toStdString());
  EXPECT_EQ(all.size(), 1u);
  EXPECT_FALSE(master()->ready());
}

// The route to the group taken away from the master's network and given back, with and without
// a network interface to report through: each failure is reported as it happens, the state says
// so, and the socket is set up again until it works.
TEST_F(MasterSyncTest, SocketFailuresAreReportedAndTheSocketSetUpAgain) {
  bool hasInterface = true;
  // Replaces the fixture's factory to pass in the check for a network interface, which the steps
  // below switch through hasInterface.
  h.makeSyncController = [&](bool master) -> std::unique_ptr<SyncController> {
    if (!master) return nullptr;
    return std::make_unique<MasterSyncController>(*h.control, WorldSyncStoreMaker{}, [&] { return hasInterface; });
  };
  // Changes the multicast route of the network namespace the test runs in. A failed ASSERT leaves
  // only this lambda, not the test, but still marks the test as failed.
  auto route = [](bool on) {
    const std::string command = std::string("ip route ") + (on ? "add" : "del") + " 224.0.0.0/4 dev lo";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  };
  SyncRecorder recorder;
  ASSERT_TRUE(recorder.ready());
  h.addGroup("g", [] { return syncedGroup(); });
  const std::string notConnected = "sync did not connect with error ";
  const std::string notSent = "unable to send syncPacket with error ";
  // The steps build on each other and the two counts are running totals. One failed set-up at the
  // start and one in each of the next 3 s make 4; without an interface the total stays at 4
  // although set-up still fails. When the route vanishes under a working socket, the failed send
  // is counted first and the failed set-up in the step after.
  struct Step {
    const char* name;
    std::function<void()> change;
    std::chrono::milliseconds advance;
    bool ready;
    SYNC_STATE state;
    int notConnected, notSent;  // reports so far
  } steps[] = {
      {"no route to the group at the start", [&] { route(false); }, 0ms, false, SYNC_STATE::MASTER_ERROR, 1, 0},
      {"tried again every second", [] {}, 3s, false, SYNC_STATE::MASTER_ERROR, 4, 0},
      {"without a network interface nothing is reported", [&] { hasInterface = false; }, 3s, false,
       SYNC_STATE::MASTER_ERROR, 4, 0},
      {"the route back: set up and sending", [&] { route(true); }, 2s, true, SYNC_STATE::MASTER_OK, 4, 0},
      {"the route gone under the running master",
       [&] {
         hasInterface = true;
         route(false);
       },
       1s, false, SYNC_STATE::MASTER_ERROR, 4, 1},
      {"not connected on the next set-up", [] {}, 1500ms, false, SYNC_STATE::MASTER_ERROR, 5, 1},
      {"and back again", [&] { route(true); }, 3s, true, SYNC_STATE::MASTER_OK, 5, 1},
  };
  bool started = false;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    // The change comes before the start, so that the first set-up already finds no route.
    step.change();
    if (!started) {
      h.start();
      started = true;
      ASSERT_NE(master(), nullptr);
    }
    h.advance(step.advance);
    EXPECT_EQ(master()->ready(), step.ready);
    EXPECT_EQ(h.control->current().syncState(), step.state);
    EXPECT_EQ(reportsWith(notConnected), step.notConnected);
    EXPECT_EQ(reportsWith(notSent), step.notSent);
  }
  for (const CloudLogReport& r : reports) {
    EXPECT_EQ(r.level, LogLevel::notice) << r.message;
    // Only a failed connection carries ignoreAtStart; a failed send does not.
    EXPECT_EQ(r.ignoreAtStart, r.message.rfind(notConnected, 0) == 0) << r.message;
  }
  const auto sent = decodedQuietly(recorder.waitFor(1));
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back().action(), SyncMessage::syncid_status);
}

// A sync id that is no UTF-8 cannot go out: no peer could read the message.
TEST_F(MasterSyncTest, AMessageThatCannotBeEncodedIsLoggedAndNotSent) {
  SyncRecorder recorder;
  ASSERT_TRUE(recorder.ready());
  testing::LogLines lines;
  h.addGroup("g", [] {
    auto root = std::make_unique<TreeNode>("group", PlaylistLevel::root);
    TreeNode& main =
        root->add("ch", PlaylistLevel::channel).add("p", PlaylistLevel::program).add("p-main", PlaylistLevel::timeline);
    main.setLeading();
    // The byte e9 opens a sequence of three bytes in UTF-8, but nothing follows it, so the id is
    // malformed.
    main.add("m1", PlaylistLevel::slide).setCalculated("10").setSyncId("caf\xe9");
    return root;
  });
  h.start();
  ASSERT_TRUE(master() && master()->ready());
  h.advance(2s);
  // One line for each of the two statuses due in 2 s: the failure does not end the timer.
  EXPECT_EQ(lines.count("Error in Sync: a statusid is no UTF-8"), 2);
  EXPECT_NE(h.control->current().syncState(), SYNC_STATE::MASTER_OK);
  // Something that can go out still does.
  EXPECT_TRUE(master()->sendSyncPacket(master()->makeSyncPacket({})));
  EXPECT_EQ(recorder.waitFor(1).size(), 1u);
}

TEST_F(MasterSyncTest, RestartClosesTheSocketAndSetsUpAgainASecondLater) {
  SyncRecorder recorder;
  ASSERT_TRUE(recorder.ready());
  h.addGroup("g", [] { return syncedGroup(); });
  h.start();
  ASSERT_TRUE(master() && master()->ready());
  // Stopped before the first status is due, so the recorder must stay empty for the 3 s.
  master()->stop();
  h.advance(3s);
  EXPECT_TRUE(recorder.datagrams().empty());
  master()->restart();
  EXPECT_FALSE(master()->ready());
  // Between restart() and the set-up a second later there is no socket, and a send reports this by
  // returning false.
  EXPECT_FALSE(master()->sendSyncPacket(master()->makeSyncPacket({})));
  h.advance(1s);
  EXPECT_TRUE(master()->ready());
  // The status timer starts with the new set-up, so the first status comes 2 s after the restart.
  h.advance(1s);
  auto sent = decoded(recorder.waitFor(1));
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].action(), SyncMessage::syncid_status);
}

// Components with a sync id announce their delayed start and their end half a second ahead, with
// their out-transition's duration.
TEST_F(MasterSyncTest, ComponentsAnnounceTheirStartAndEnd) {
  SyncRecorder recorder;
  ASSERT_TRUE(recorder.ready());
  h.addGroup("g", [] {
    auto root = std::make_unique<TreeNode>("group", PlaylistLevel::root);
    TreeNode& main =
        root->add("ch", PlaylistLevel::channel).add("p", PlaylistLevel::program).add("p-main", PlaylistLevel::timeline);
    main.setLeading();
    TreeNode& m1 = main.add("m1", PlaylistLevel::slide).setCalculated("10").setSyncId("m1");
    main.add("m2", PlaylistLevel::slide).setCalculated("10").setSyncId("m2");
    // Three cases on a slide of 10 s: late starts after 2 s and runs to the slide's end, brief
    // shows from the start and ends after 4 s, and unnamed starts late too but has no sync id, so
    // it must stay silent.
    ContentRef late;
    late.id = "late";
    late.kind = "video";
    late.delay = 2;
    late.syncId = "late";
    late.outType = animationType::fade;
    late.outDuration = 1.5;
    ContentRef brief;
    brief.id = "brief";
    brief.kind = "image";
    brief.absoluteDuration = 4;
    brief.syncId = "brief";
    brief.outType = animationType::noAnimation;
    brief.outDuration = 1;
    ContentRef unnamed;
    unnamed.id = "unnamed";
    unnamed.kind = "image";
    unnamed.delay = 1;
    m1.addContent(late).addContent(brief).addContent(unnamed);
    return root;
  });
  h.start();
  ASSERT_TRUE(master() && master()->ready());
  const double t0 = now();
  // Waits for at least n component messages and returns all found so far, so a surplus shows in
  // the size. Statuses and slide messages on the same socket are left out. The list is cleared on
  // each try because the recorder hands back everything again.
  auto componentMessages = [&](std::size_t n) {
    std::vector<SyncMessage> found;
    testing::waitUntil([&] {
      found.clear();
      for (const SyncMessage& m : decodedQuietly(recorder.datagrams())) {
        if (m.action() == SyncMessage::play_component || m.action() == SyncMessage::stop_component ||
            m.action() == SyncMessage::pause_component || m.action() == SyncMessage::resume_component)
          found.push_back(m);
      }
      return found.size() >= n;
    });
    return found;
  };
  struct Expected {
    double sentAt;
    SyncAction action;
    const char* syncid;
    double duration;
  } expected[] = {
      {1.5, SyncMessage::play_component, "late", 1.5},
      {3.5, SyncMessage::stop_component, "brief", 0.0},  // noAnimation: no fade
      {9.5, SyncMessage::stop_component, "late", 1.5},
  };
  std::size_t n = 0;
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.sentAt);
    // Stops 1 ms short of the due time to show that nothing went out early; the next millisecond
    // must bring exactly one message.
    h.timers.advanceTo(TimePoint(
        std::chrono::duration_cast<TimePoint::duration>(std::chrono::duration<double>(t0 + e.sentAt - 0.001))));
    EXPECT_EQ(componentMessages(n).size(), n);
    h.advance(1ms);
    auto sent = componentMessages(++n);
    ASSERT_EQ(sent.size(), n);
    const SyncMessage& m = sent.back();
    EXPECT_EQ(m.action(), e.action);
    EXPECT_EQ(m.syncid(), e.syncid);
    EXPECT_DOUBLE_EQ(m.timecode(), 0.5);
    // The timestamp is the moment of the change, not of the sending: late is announced at 1.5 s
    // for 2 s.
    EXPECT_NEAR(m.timestamp(), t0 + e.sentAt + 0.5, 0.002);
    EXPECT_DOUBLE_EQ(m.duration(), e.duration);
    EXPECT_DOUBLE_EQ(m.playbackrate(), 1.0);
  }
}

// The main slide's announcements: what follows, half a second before the change.
TEST_F(MasterSyncTest, SlidesAnnounceWhatFollowsHalfASecondAhead) {
  SyncRecorder recorder;
  ASSERT_TRUE(recorder.ready());
  h.addGroup("g", [] { return syncedGroup(); });
  h.start();
  ASSERT_TRUE(master() && master()->ready());
  const double t0 = now();
  // Everything but the statuses, which go on every second and would upset the count. Pauses and
  // resumes are therefore counted too.
  auto announcements = [&](std::size_t n) {
    std::vector<SyncMessage> found;
    testing::waitUntil([&] {
      found.clear();
      for (const SyncMessage& m : decodedQuietly(recorder.datagrams()))
        if (m.action() != SyncMessage::syncid_status) found.push_back(m);
      return found.size() >= n;
    });
    return found;
  };
  struct Expected {
    double sentAt;  // seconds after the start
    SyncAction action;
    const char* syncid;
    const char* fromID;
    bool mainLoop;
    double changeAt;
  } expected[] = {
      {9.5, SyncMessage::replace_composition, "m2", "m1", false, 10},
      {19.5, SyncMessage::master_leave, "", "", false, 20},  // m3 has no sync id
      // The wrap, from m3: the walk starts the program anew (no loop of the timeline), named by its
      // first slide.
      {29.5, SyncMessage::replace_composition, "m1", "", false, 30},
  };
  std::size_t n = 0;
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.sentAt);
    h.timers.advanceTo(TimePoint(
        std::chrono::duration_cast<TimePoint::duration>(std::chrono::duration<double>(t0 + e.sentAt - 0.001))));
    EXPECT_EQ(announcements(n).size(), n);
    h.advance(1ms);
    auto sent = announcements(++n);
    ASSERT_EQ(sent.size(), n);
    const SyncMessage& m = sent.back();
    EXPECT_EQ(m.action(), e.action);
    EXPECT_EQ(m.syncid(), e.syncid);
    EXPECT_EQ(m.from_id(), e.fromID);
    EXPECT_EQ(m.mainloop(), e.mainLoop);
    EXPECT_NEAR(m.timestamp(), t0 + e.changeAt, 0.002);
    EXPECT_DOUBLE_EQ(m.timecode(), 0.5);
  }
  // m1 again (since 30 s): paused at 36.5 s with 3.5 s left, resumed 5 s later; the announcement
  // follows the new end.
  h.advance(7s);
  SlideViewModel* m1 = h.control->current().observableMainSlide().model();
  ASSERT_EQ(m1->slide()->id(), "m1");
  m1->pauseSlide();
  auto sent = announcements(++n);
  ASSERT_EQ(sent.size(), n);
  EXPECT_EQ(sent.back().action(), SyncMessage::pause_composition);
  EXPECT_EQ(sent.back().syncid(), "m1");
  h.advance(5s);
  m1->resumeSlide();
  sent = announcements(++n);
  ASSERT_EQ(sent.size(), n);
  EXPECT_EQ(sent.back().action(), SyncMessage::resume_composition);
  // Resumed at 41.5 s with 3.5 s left, m1 ends at 45 s, so the announcement is due at 44.5 s, 3 s
  // after the resume. One sent by the old end at 40 s would have raised the count during the
  // pause.
  h.advance(2999ms);
  EXPECT_EQ(announcements(n).size(), n);
  h.advance(1ms);
  sent = announcements(++n);
  ASSERT_EQ(sent.size(), n);
  EXPECT_EQ(sent.back().action(), SyncMessage::replace_composition);
  EXPECT_NEAR(sent.back().timestamp(), now() + 0.5, 0.002);
}

// A slide of 0.3 s announces at once, for the change 0.3 s later.
TEST_F(MasterSyncTest, ASlideWithLessThanHalfASecondLeftAnnouncesAtOnce) {
  SyncRecorder recorder;
  ASSERT_TRUE(recorder.ready());
  h.addGroup("g", [] { return syncedGroup(true, "0.3"); });
  h.start();
  ASSERT_TRUE(master() && master()->ready());
  const double t0 = now();
  std::vector<SyncMessage> replaces;
  // The clock is not advanced after the start, so the message found here was sent by the start
  // itself and not by a timer half a second ahead.
  testing::waitUntil([&] {
    replaces.clear();
    for (const SyncMessage& m : decodedQuietly(recorder.datagrams()))
      if (m.action() == SyncMessage::replace_composition) replaces.push_back(m);
    return !replaces.empty();
  });
  ASSERT_EQ(replaces.size(), 1u);
  EXPECT_EQ(replaces[0].syncid(), "m2");
  EXPECT_NEAR(replaces[0].timestamp(), t0 + 0.3, 0.002);
}

// The tests' peers end when told, whatever they do with SIGTERM, and so do their children; a peer
// whose test died first is ended by the system. A peer held up the master's tests for good.
TEST(SyncTestPeers, EndWhenToldAndWithTheirTest) {
  testing::TempDir dir;
  const std::string child = (dir.path() / "child").string();
  // The shell ignores SIGTERM, and its child inherits that, so neither ends on a polite request.
  // The child's process id goes to a file for the checks below.
  auto peer = std::make_unique<SocatProcess>(
      std::vector<std::string>{"sh", "-c", "trap '' TERM; sleep 600 & echo $! > " + child + "; wait; wait"});
  auto written = [](const std::string& file) {
    std::error_code error;
    // For a missing file file_size returns the largest value, which is above 0, so the error has
    // to be checked as well.
    return std::filesystem::file_size(file, error) > 0 && !error;
  };
  ASSERT_TRUE(testing::waitUntil([&] { return written(child); }));
  pid_t sleeper = 0;
  std::ifstream(child) >> sleeper;
  auto ended = std::make_shared<std::atomic<bool>>(false);
  // end() runs on a thread of its own so that a call that hangs fails the test instead of blocking
  // it. The flag is shared by both threads.
  std::thread([&peer, ended] {
    peer->end();
    *ended = true;
  }).detach();
  ASSERT_TRUE(testing::waitUntil([&] { return ended->load(); })) << "the peer did not end";
  // Signal 0 sends nothing and only asks whether the process exists; a nonzero result means the
  // child is gone.
  EXPECT_TRUE(testing::waitUntil([&] { return kill(sleeper, 0) != 0; })) << "its child lives on";

  // A test process that ends without its destructors.
  const std::string orphan = (dir.path() / "orphan").string();
  const pid_t test = fork();
  if (test == 0) {
    // exec keeps the process id, so the number written by the shell is that of the sleep that must
    // end.
    SocatProcess peerOfTest({"sh", "-c", "echo $$ > " + orphan + "; exec sleep 600"});
    // Waits up to 200 * 50 ms = 10 s for the peer to be running. _exit then skips the destructors,
    // so ~SocatProcess cannot be what ends it.
    for (int i = 0; i < 200 && !written(orphan); ++i) usleep(50000);
    _exit(0);
  }
  int status = 0;
  waitpid(test, &status, 0);
  pid_t left = 0;
  std::ifstream(orphan) >> left;
  // An unreadable file leaves 0, and kill with 0 would address the test's own process group
  // instead of the peer.
  ASSERT_GT(left, 0);
  EXPECT_TRUE(testing::waitUntil([&] { return kill(left, 0) != 0; })) << "the peer outlived its test";
}

}  // namespace
}  // namespace oblanto
