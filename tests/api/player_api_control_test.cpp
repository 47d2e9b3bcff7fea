// The routes on the player's own playback controller (a headless player on a hand-moved clock):
// what a call changes in playback, the trigger it leaves, and the views' state.

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <cmath>

#include "api/player_api_control.h"
#include "api/web_service.h"
#include "core/volume/volume_state.h"
#include "playback/fixture_trees.h"
#include "playback/playback_harness.h"
#include "support/fake_hid_backend.h"

namespace oblanto::testing {
namespace {

// `SetUp` does not start the player, so a test can first set what has to be in place and then call
// `start()` itself.
class PlayerApiControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings::webservices_enabled.set(true);
    harness_.addGroup("group", sampleGroup);
  }

  // Builds the player from the inside out: playback control, its driver, the API's view of it,
  // then the service. Without a HID backend the player uses the machine's own devices. Calling it
  // twice needs the teardown shown in the sync test in between.
  void start(std::function<bool(PlayControl&)> sleepCommand = {}, std::unique_ptr<HidBackend> hid = nullptr) {
    auto env = harness_.environment();
    // The tests read this object directly to see what a volume call did.
    env.volumeState = &volume_;
    env.sleepCommand = std::move(sleepCommand);
    harness_.control = std::make_unique<MainPlayControl>(env);
    harness_.driver = std::make_unique<HeadlessSlideDriver>(*harness_.control);
    harness_.control->start();
    // Runs what starting left due, so that playback has settled before the first request.
    harness_.timers.runDue();
    player_ = std::make_unique<PlayerApiControl>(*harness_.control, std::move(hid));
    // Never started: asked directly, as by a local caller of port 8005.
    service_ = std::make_unique<WebService>(WebService::Options{.port = 8005, .address = "127.0.0.1"}, *player_);
  }

  // One GET from loopback, then the main thread's queued work and the timers due.
  ApiResponse get(const std::string& target) {
    ApiRequest request;
    request.method = "GET";
    const std::size_t question = target.find('?');
    request.path = target.substr(0, question);
    if (question != std::string::npos) request.query = target.substr(question + 1);
    request.remoteHost = "127.0.0.1";
    request.host = "127.0.0.1:8005";
    // The answer is taken before the queued work runs, so its status shows what was known at the
    // call, while the state a test reads afterwards includes that work.
    const ApiResponse response = service_->answer(request);
    QCoreApplication::processEvents();
    harness_.timers.runDue();
    return response;
  }

  // Members are destroyed in reverse order: the service goes first, then the player it refers to,
  // and the harness holding the playback control last. Reordering them would leave references to
  // destroyed objects.
  PlaybackHarness harness_;
  VolumeState volume_;
  std::unique_ptr<PlayerApiControl> player_;
  std::unique_ptr<WebService> service_;
};

TEST_F(PlayerApiControlTest, PlayStartsTheElementOrSaysNothingWasFound) {
  start();
  // The id is that of a larger element, and playback lands on its first main slide.
  EXPECT_EQ(get("/play?id=p3").status, 200);
  EXPECT_EQ(harness_.mainSlide(), "p3-main-s1");
  // The slide's play is logged with the caller.
  harness_.seconds(8);
  bool logged = false;
  for (const RecordedPlay& play : harness_.recorder.plays)
    logged |= play.slide == "p3-main-s1" && play.trigger == "webservice play id from 127.0.0.1";
  EXPECT_TRUE(logged);

  // Nothing found: 404, nothing else plays, and the trigger names no caller.
  const std::string shown = harness_.mainSlide();
  EXPECT_EQ(get("/play?id=nothing").status, 404);
  EXPECT_EQ(harness_.state().trigger.kind, TriggerKind::NONE);
  // Compared with the slide noted before the call, so a failed search is shown to leave playback
  // alone.
  EXPECT_EQ(harness_.mainSlide(), shown);
}

TEST_F(PlayerApiControlTest, StopOfTheWholePlayerNamesTheCaller) {
  start();
  EXPECT_EQ(get("/stop?x=1").status, 200);
  EXPECT_EQ(harness_.state().trigger.kind, TriggerKind::WEBSERVICE_STOP);
  EXPECT_EQ(harness_.state().trigger.host, "127.0.0.1");
  // The harness shows "-" once no main slide is playing.
  EXPECT_EQ(harness_.mainSlide(), "-");
  // A selector that names nothing stops nothing.
  get("/play?id=p2-main-s1");
  // Unlike play, stop answers 200 when the selector matches nothing.
  EXPECT_EQ(get("/stop?id=nothing").status, 200);
  EXPECT_EQ(harness_.mainSlide(), "p2-main-s1");
}

TEST_F(PlayerApiControlTest, ThePlayersVolumeIsSetAndReadBack) {
  start();
  // The API speaks in percent with one decimal, the volume state in fractions: level 33 is held as
  // 0.33 and read back as "33.0".
  EXPECT_EQ(get("/getvolume?x=1").body, "100.0");
  EXPECT_EQ(get("/volume?level=33").status, 200);
  EXPECT_FLOAT_EQ(volume_.volumeLevel(), 0.33f);
  EXPECT_EQ(get("/getvolume?x=1").body, "33.0");
  // 33 - 50 would be -17; the level stops at zero.
  EXPECT_EQ(get("/volumedown?step=50").status, 200);
  EXPECT_FLOAT_EQ(volume_.volumeLevel(), 0.0f);
  // No component of that name plays sound.
  EXPECT_EQ(get("/getvolume?name=p2-main-s1-c1").status, 404);
}

// Each row turns on from the one before, so their order matters. The sum is reduced to the
// remainder of 360 and keeps its sign: 270 + 90 gives 0, and -90 - 180 gives -270 rather than 90.
// A huge but finite angle is accepted, whereas an infinite one gets 400 and leaves the rotation as
// it was.
TEST_F(PlayerApiControlTest, RotationAddsUpWithinAFullTurn) {
  start();
  struct Row {
    const char* angle;
    int status;
    double rotation;
  } rows[] = {{"90", 200, 90},
              {"90", 200, 180},
              {"90", 200, 270},
              {"90", 200, 0},
              {"-90", 200, -90},
              {"-180", 200, -270},
              {"45", 200, -225},
              {"-0.5", 200, -225.5},
              {"1e308", 200, std::fmod(-225.5 + 1e308, 360.0)},
              {"-inf", 400, std::fmod(-225.5 + 1e308, 360.0)}};
  for (const Row& row : rows) {
    EXPECT_EQ(get(std::string("/rotate?angle=") + row.angle).status, row.status) << row.angle;
    EXPECT_DOUBLE_EQ(harness_.control->player().rotation(), row.rotation) << row.angle;
  }
}

TEST_F(PlayerApiControlTest, TheNotificationComesOnScreenAndTheNextReplacesIt) {
  start();
  get("/notification?headline=Notice&text=Hello&duration=30&sound=PING");
  PlayerNotification& n = harness_.control->notificationModel();
  EXPECT_TRUE(n.shown());
  EXPECT_EQ(n.headline(), "Notice");
  EXPECT_EQ(n.text(), "Hello");
  // Sent as "PING": the name of the sound is put into lower case.
  EXPECT_EQ(n.sound(), "ping");
  get("/notification?text=Later");
  // The second call replaces the whole notification and not just its text. The headline it leaves
  // out is emptied, and the duration goes to the default of 20 instead of keeping 30.
  EXPECT_EQ(n.headline(), "");
  EXPECT_EQ(n.text(), "Later");
  EXPECT_DOUBLE_EQ(n.duration(), 20);
}

TEST_F(PlayerApiControlTest, SyncOffAndOnToggleTheManualFlag) {
  start();
  get("/syncon?x=1");
  // Switching on what is already on must not flip the flag; each call sets a state.
  EXPECT_FALSE(harness_.control->manuelSyncOff());
  get("/syncoff?x=1");
  EXPECT_TRUE(harness_.control->manuelSyncOff());
  get("/syncon?x=1");
  EXPECT_FALSE(harness_.control->manuelSyncOff());
}

TEST_F(PlayerApiControlTest, SleepGoesToThePowerServiceWhenThereIsOne) {
  start();
  // Neither a sleep command nor a sleeper is set yet, so there is nothing that could carry the
  // call out.
  EXPECT_EQ(get("/sleep?x=1").status, 501);
  int sleeps = 0;
  player_->setSleeper([&] { ++sleeps; });
  EXPECT_EQ(get("/sleep?x=1").status, 200);
  EXPECT_EQ(sleeps, 1);
}

// usbcall writes through the HID devices: the answer says whether the report went out.
TEST_F(PlayerApiControlTest, UsbcallAnswersWhatBecameOfTheReport) {
  // The list holds decimal pairs and the fake devices below hexadecimal ones: 5824:1503 is
  // 16C0:05DF and 2766:1 is 0ACE:0001. The third pair is allowed but not attached.
  settings::usbcallAllowedDevices.set({"5824:1503", "2766:1", "4660:22136"});
  auto backend = std::make_unique<FakeHidBackend>();
  // Kept because the backend's ownership moves into `start()`; the reference is good for as long
  // as the player lives.
  FakeHidBackend& hid = *backend;
  hid.attached = {{"/dev/hidraw0", {0x16C0, 0x05DF}}, {"/dev/hidraw1", {0x0ACE, 0x0001}}};
  hid.broken = {"/dev/hidraw1"};
  start({}, std::move(backend));
  // The query decodes to "01 02 ff": blanks may separate the bytes.
  EXPECT_EQ(get("/usbcall?vendor=5824&product=1503&data=01%2002%20ff").status, 200);
  ASSERT_EQ(hid.writes.size(), 1u);
  EXPECT_EQ(hid.writes[0].second, (std::vector<std::uint8_t>{1, 2, 255}));
  // Invalid hex writes nothing, not zero bytes.
  EXPECT_EQ(get("/usbcall?vendor=5824&product=1503&data=0G1").status, 400);
  // Valid hex digits, 500 bytes of them, so it is the length that is refused.
  EXPECT_EQ(get("/usbcall?vendor=5824&product=1503&data=" + std::string(1000, 'a')).status, 400);
  EXPECT_EQ(hid.writes.size(), 1u);
  EXPECT_EQ(get("/usbcall?vendor=4660&product=22136&data=01").status, 404);
  EXPECT_EQ(get("/usbcall?vendor=2766&product=1&data=01").status, 500);
  // The failed write to the broken device is recorded too, which makes two; the call answered 404
  // added none.
  EXPECT_EQ(hid.writes.size(), 2u);
}

// On the machine's own hidraw devices, an allowed pair that is not attached answers 404.
TEST_F(PlayerApiControlTest, UsbcallToAnAbsentDeviceAnswersNotFound) {
  settings::usbcallAllowedDevices.set({"4660:22136"});
  start();
  EXPECT_EQ(get("/usbcall?vendor=4660&product=22136&data=01ff").status, 404);
}

TEST(RequestLogLimit, AFewLinesASecondThenACount) {
  RequestLogLimit limit;
  int admitted = 0;
  // The number passed in decides which calls share an allowance: of fifty with 7 the first few
  // pass, and 8 starts with a fresh one.
  for (int i = 0; i < 50; ++i) admitted += limit.admit(7) ? 1 : 0;
  EXPECT_EQ(admitted, RequestLogLimit::kPerSecond);
  EXPECT_TRUE(limit.admit(8));
}

// What the sync route hands the sync controller, by the kind of controller.
class RecordingSyncController final : public SyncController {
 public:
  // Keeps a reference to the caller's list, which therefore has to outlive the controller.
  RecordingSyncController(bool master, std::vector<std::string>& calls) : master_(master), calls_(calls) {}
  bool isMaster() const override { return master_; }
  void stop() override {}
  void restart() override {}
  void leaveMaster() override { calls_.push_back("leave"); }
  void stayWithoutMaster() override { calls_.push_back("stay"); }
  void refreshWorldSync() override { calls_.push_back("refresh"); }

 private:
  bool master_;
  std::vector<std::string>& calls_;
};

// The identifier is stored whenever an id is given, even an empty one, and even for a master or
// with sync off. The rule reaches a slave alone and must match exactly, so "Leave" does nothing.
// In world sync a refresh is added: an empty id gives stay and then refresh, while an id with a
// rule gives refresh and then the rule.
TEST_F(PlayerApiControlTest, SyncSetsTheIdentifierAndHandsTheRuleToASlave) {
  struct Row {
    const char* name;
    std::optional<bool> master;  // none: sync off
    bool world;
    const char* target;
    int status;
    std::vector<std::string> calls;
    std::optional<std::string> identifier;
  } rows[] = {
      {"slave, id only", false, false, "/sync?id=g2", 200, {}, "g2"},
      {"slave leaves", false, false, "/sync?id=g2&rule=leave", 200, {"leave"}, "g2"},
      {"slave stays", false, false, "/sync?id=&rule=stay", 200, {"stay"}, ""},
      {"rules are exact", false, false, "/sync?id=g2&rule=Leave", 200, {}, "g2"},
      {"no id", false, false, "/sync?rule=leave", 400, {}, std::nullopt},
      {"world slave, empty id", false, true, "/sync?id=", 200, {"stay", "refresh"}, ""},
      {"world slave, an id", false, true, "/sync?id=g3&rule=stay", 200, {"refresh", "stay"}, "g3"},
      {"master", true, false, "/sync?id=g2&rule=leave", 200, {}, "g2"},
      {"sync off", std::nullopt, false, "/sync?id=g2&rule=stay", 200, {}, "g2"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<std::string> calls;
    // Set before `start()`, which creates the sync controller according to them; the assertion
    // below checks that one exists exactly when sync is on.
    settings::sync_enabled.set(row.master.has_value());
    settings::sync_master.set(row.master.value_or(false));
    settings::sync_world.set(row.world);
    harness_.makeSyncController = [&](bool master) -> std::unique_ptr<SyncController> {
      return std::make_unique<RecordingSyncController>(master, calls);
    };
    start();
    ASSERT_EQ(harness_.control->syncController() != nullptr, row.master.has_value());
    EXPECT_EQ(get(row.target).status, row.status);
    EXPECT_EQ(calls, row.calls);
    EXPECT_EQ(harness_.control->dynamicSyncIdentifier(), row.identifier);
    // Taken down from the outside in, so that nothing outlives what it refers to. The control must
    // be gone before `calls` leaves scope, since its sync controller writes there.
    service_.reset();
    player_.reset();
    harness_.driver.reset();
    harness_.control.reset();
  }
  // The settings are shared by the whole process and would otherwise reach the tests that follow.
  settings::sync_world.set(false);
  settings::sync_enabled.set(false);
}

}  // namespace
}  // namespace oblanto::testing
