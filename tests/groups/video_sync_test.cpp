#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "base/settings/settings.h"
#include "followed_group.h"
#include "groups/video_sync.h"
#include "playback/playback_harness.h"
#include "support/log_lines.h"

namespace oblanto {
namespace {

using namespace std::chrono_literals;
using testing::followedGroup;
using testing::PlaybackHarness;

// A player whose time, rate and state the test sets; seeks and rate changes are recorded and
// take effect at once.
struct FakeVideoClock final : VideoClock {
  bool ready = true;
  double time = 10.0;
  double currentRate = 1.0;
  std::optional<double> latency;
  std::optional<double> fileLength = 60.0;
  std::vector<double> seeks;
  std::vector<double> rates;

  bool isReady() const override { return ready; }
  bool isPaused() const override { return currentRate == 0.0; }
  double position() const override { return time; }
  double rate() const override { return currentRate; }
  std::optional<double> length() const override { return fileLength; }
  void seekExact(double seconds) override {
    seeks.push_back(seconds);
    time = seconds;
  }
  void setRate(double r) override {
    rates.push_back(r);
    currentRate = r;
  }
  std::optional<double> seekLatency() const override { return latency; }
};

// The master's side as playback sees it: every task handed over.
struct RecordingMaster final : SyncController {
  std::vector<SyncTask> sent;
  bool isMaster() const override { return true; }
  void stop() override {}
  void restart() override {}
  void sendSyncTask(const SyncTask& task) override { sent.push_back(task); }
};

class VideoSyncTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings::sync_enabled.set(true);
    settings::sync_master.set(master);
    settings::sync_rate_threshold.set(0.0);
    settings::sync_advanced_mode.set(false);
    h.makeSyncController = [this](bool isMaster) -> std::unique_ptr<SyncController> {
      if (!isMaster) return nullptr;
      auto m = std::make_unique<RecordingMaster>();
      recorder = m.get();
      return m;
    };
    h.addGroup("g", [] { return followedGroup(); });
    h.start();
  }
  SlideViewModel* mainSlide() { return h.control->current().observableMainSlide().model(); }

  bool master = false;
  PlaybackHarness h;
  RecordingMaster* recorder = nullptr;
  FakeVideoClock clock;
};

class VideoSyncSlaveTest : public VideoSyncTest {};

void expectNear(const std::vector<double>& got, const std::vector<double>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-9) << i;
}

// One message from a master at 10.0 s playing at rate 1, against the slave's own state.
TEST_F(VideoSyncSlaveTest, EachDifferenceGetsItsCorrection) {
  struct Case {
    const char* name;
    double own;
    double ownRate;  // 0: paused
    double masterPosition;
    double masterRate;
    double threshold;  // the setting
    std::optional<double> latency;
    std::vector<double> seeks;
    std::vector<double> rates;
  };
  const std::vector<Case> cases = {
      {"in step", 10.0, 1.0, 10.0, 1.0, 0, {}, {}, {}},
      {"under the default threshold of half a frame", 10.007, 1.0, 10.0, 1.0, 0, {}, {}, {}},
      {"40 ms behind: 2 % faster", 9.96, 1.0, 10.0, 1.0, 0, {}, {}, {1.02}},
      {"20 ms ahead: 1 % slower", 10.02, 1.0, 10.0, 1.0, 0, {}, {}, {0.99}},
      {"40 ms behind, threshold 50: nothing", 9.96, 1.0, 10.0, 1.0, 50, {}, {}, {}},
      {"60 ms behind, threshold 50: trimmed", 9.94, 1.0, 10.0, 1.0, 50, {}, {}, {1.02}},
      {"300 ms behind: seek ahead by the seek's latency", 9.7, 1.0, 10.0, 1.0, 0, 0.08, {10.08}, {1.0}},
      {"a second ahead at rate 2", 11.0, 2.0, 10.0, 2.0, 0, 0.1, {10.2}, {2.0}},
      {"both paused: exact seek, stays paused", 9.0, 0.0, 10.0, 0.0, 0, 0.1, {10.0}, {}},
      {"paused slave of a playing master plays on from there", 9.99, 0.0, 10.0, 1.0, 0, 0.05, {10.05}, {1.0}},
      {"master paused, slave playing: holds at the master's frame", 10.02, 1.0, 10.0, 0.0, 0, 0.1, {10.0}, {0.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    settings::sync_rate_threshold.set(c.threshold);
    FakeVideoClock player;
    player.time = c.own;
    player.currentRate = c.ownRate;
    player.latency = c.latency;
    VideoSync sync("v1", player, *h.control, mainSlide());
    sync.applyMasterTime(c.masterPosition, c.masterRate);
    expectNear(player.seeks, c.seeks);
    expectNear(player.rates, c.rates);
    EXPECT_EQ(sync.currentlySyncing(), !c.seeks.empty() || !c.rates.empty());
    const SyncViewControl& info = h.control->syncInfo();
    EXPECT_EQ(info.videoID, "v1");
    EXPECT_NEAR(info.videoDiff, (c.own - c.masterPosition) * 1000.0, 1e-6);
    EXPECT_EQ(info.videoSpeed, player.currentRate);
  }
}

// A trim lasts until the difference is played away, then the master's rate holds; during the
// window later messages only update the diagnostics.
TEST_F(VideoSyncSlaveTest, ATrimEndsWhenTheLagIsGoneAndTheWindowHoldsOffMore) {
  clock.time = 9.96;
  VideoSync sync("v1", clock, *h.control, mainSlide());
  sync.applyMasterTime(10.0, 1.0);
  expectNear(clock.rates, {1.02});
  h.advance(1000ms);
  clock.time = 10.5;  // 20 ms behind still: within the window, nothing new
  sync.applyMasterTime(10.52, 1.0);
  expectNear(clock.rates, {1.02});
  EXPECT_NEAR(h.control->syncInfo().videoDiff, -20.0, 1e-6);
  h.advance(999ms);
  expectNear(clock.rates, {1.02});
  h.advance(1ms);
  expectNear(clock.rates, {1.02, 1.0});  // 40 ms at 2 % take 2 s
  EXPECT_TRUE(sync.currentlySyncing());
  h.advance(1000ms);
  EXPECT_FALSE(sync.currentlySyncing());  // the window of 3 s is over
  clock.time = 20.0;
  sync.applyMasterTime(20.5, 1.0);
  expectNear(clock.seeks, {20.5});
  EXPECT_EQ(sync.seeks(), 1);
  EXPECT_EQ(sync.trims(), 1);
}

// A player that cannot be positioned yet ignores the master and leaves the diagnostics alone;
// time codes no player can follow are dropped with one line for a run of them.
TEST_F(VideoSyncSlaveTest, NotReadyAndImpossibleTimeCodesChangeNothing) {
  h.control->syncInfo().videoDiff = 123;
  clock.ready = false;
  VideoSync sync("v1", clock, *h.control, mainSlide());
  sync.applyMasterTime(30.0, 1.0);
  EXPECT_EQ(h.control->syncInfo().videoDiff, 123);
  clock.ready = true;
  const double inf = std::numeric_limits<double>::infinity();
  testing::LogLines log;
  for (auto [position, rate] : std::vector<std::pair<double, double>>{{std::nan(""), 1.0},
                                                                      {inf, 1.0},
                                                                      {-1.0, 1.0},
                                                                      {1e12, 1.0},
                                                                      {10.0, 1e6},
                                                                      {10.0, -1.0},
                                                                      {10.0, std::nan("")},
                                                                      {10.0, -1.0}}) {
    sync.applyMasterTime(position, rate);
  }
  EXPECT_TRUE(clock.seeks.empty());
  EXPECT_TRUE(clock.rates.empty());
  EXPECT_EQ(h.control->syncInfo().videoDiff, 123);
  EXPECT_EQ(log.count("video time code for v1 dropped"), 7);  // the repeated negative rate once
}

class VideoSyncMasterTest : public VideoSyncTest {
 protected:
  VideoSyncMasterTest() { master = true; }
};

// Every second the position and rate of the player; none in the slide's last half second; none
// without a sync id.
TEST_F(VideoSyncMasterTest, SendsTheTimeCodeEverySecondButNotBeforeTheSlideEnds) {
  ASSERT_NE(recorder, nullptr);
  ASSERT_NE(mainSlide(), nullptr);
  auto timeCodes = [this] {
    std::vector<SyncTask> out;
    for (const SyncTask& t : recorder->sent)
      if (t.action == SyncTaskAction::componentTimecode) out.push_back(t);
    return out;
  };
  h.advance(700ms);
  VideoSync sync("v1", clock, *h.control, mainSlide());
  VideoSync unsynced("", clock, *h.control, mainSlide());
  sync.startSyncTimer();
  sync.startSyncTimer();  // once
  unsynced.startSyncTimer();
  h.advance(999ms);
  EXPECT_TRUE(timeCodes().empty());
  clock.time = 12.5;
  clock.currentRate = 1.5;
  h.advance(1ms);
  ASSERT_EQ(timeCodes().size(), 1u);
  const SyncTask t = timeCodes()[0];
  EXPECT_EQ(t.action, SyncTaskAction::componentTimecode);
  EXPECT_EQ(t.syncid, "v1");
  EXPECT_EQ(t.timecode, 12.5);
  EXPECT_EQ(t.playbackrate, 1.5);
  EXPECT_NEAR(t.timestamp, std::chrono::duration<double>(h.timers.now().time_since_epoch()).count(), 1e-3);
  ASSERT_TRUE(sync.syncTask());
  EXPECT_EQ(sync.syncTask()->timecode, 12.5);
  // The main slide lasts 10 s: the tick at 9.7 s into it has 0.3 s left.
  h.advance(7000ms);
  EXPECT_EQ(timeCodes().size(), 8u);
  h.advance(1000ms);
  EXPECT_EQ(timeCodes().size(), 8u) << "a time code 0.3 s before the slide's end";
  sync.sendVideoSync();
  EXPECT_EQ(timeCodes().size(), 8u);
}

}  // namespace
}  // namespace oblanto
