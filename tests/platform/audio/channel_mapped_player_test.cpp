#include "platform/audio/channel_mapped_player.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/logging/cloud_log.h"
#include "support/event_loop_wait.h"
#include "support/log_lines.h"
#include "support/pulse_null_sink.h"
#include "support/temp_dir.h"

namespace oblanto {
namespace {

using testing::NullSinkServer;
using testing::onPath;
using testing::recordChannels;
using testing::run;
using testing::TempDir;

constexpr std::size_t kRate = 48000;

// Every wait is bounded generously, for a loaded machine.
bool spinUntil(const std::function<bool()>& done, int ms = 20000) { return testing::spinUntil(done, ms); }

QUrl stereoTones(const TempDir& dir, const std::string& name, double seconds) {
  const std::string path = (dir / name).string();
  run("sox -n -r 48000 -c 2 -b 16 '" + path + "' synth " + std::to_string(seconds) + " sine 500 sine 700 vol 0.5 2>&1");
  return QUrl::fromLocalFile(QString::fromStdString(path));
}

class ChannelMappedPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!onPath("pulseaudio") || !onPath("parec") || !onPath("pactl") || !onPath("sox")) {
      GTEST_SKIP() << "pulseaudio, parec, pactl or sox missing";
    }
  }
  TempDir dir_;
};

// On a device whose channels have no speaker positions, output n is still its channel n.
TEST_F(ChannelMappedPlayerTest, RoutesToChannelsWithoutSpeakerPositions) {
  NullSinkServer server(dir_, "rate=48000 channels=4 channel_map=aux0,aux1,aux2,aux3");
  ASSERT_TRUE(server.ready());
  ChannelMappedPlayer player(stereoTones(dir_, "stereo.wav", 20), {{0, 3}, {1, 1}}, std::nullopt);
  player.play();
  ASSERT_TRUE(spinUntil([&] { return player.framesWritten() > kRate / 2; }));
  EXPECT_EQ(player.channelMap(), (ChannelMap{-1, 1, -1, 0}));
  EXPECT_EQ(player.deviceId(), "oblanto_test");
  const auto r = recordChannels("oblanto_test", "aux0,aux1,aux2,aux3", 1.0);
  ASSERT_GT(r.frames(), kRate / 4);
  EXPECT_LT(r.rms(0), 0.001);
  EXPECT_LT(r.rms(2), 0.001);
  EXPECT_NEAR(r.frequency(3), 500, 20);
  EXPECT_NEAR(r.frequency(1), 700, 20);
  EXPECT_NEAR(r.rms(3), 0.35, 0.05);
}

// Twice the speed: half the frames, an octave up; every frame handed over, then `finished`.
TEST_F(ChannelMappedPlayerTest, AtTwiceTheSpeedTheFileTakesHalfAsLongAnOctaveHigher) {
  NullSinkServer server(dir_, "rate=48000 channels=2");
  ASSERT_TRUE(server.ready());
  ChannelMappedPlayer player(stereoTones(dir_, "stereo.wav", 4), {{0, 0}, {1, 1}}, 2.0f);
  bool finished = false;
  QObject::connect(&player, &ChannelMappedPlayer::finished, [&] { finished = true; });
  player.play();
  ASSERT_TRUE(spinUntil([&] { return player.framesWritten() > kRate / 2; }));
  const auto r = recordChannels("oblanto_test", "front-left,front-right", 0.8);
  EXPECT_NEAR(r.frequency(0), 1000, 30);
  EXPECT_NEAR(r.frequency(1), 1400, 30);
  ASSERT_TRUE(spinUntil([&] { return finished; }));
  // What the stream still held plays out, and no more.
  ASSERT_TRUE(spinUntil([&] { return player.framesWritten() >= 0.98 * 2 * kRate; }));
  spinUntil([&] { return player.framesWritten() > 1.02 * 2 * kRate; }, 1000);
  EXPECT_LE(player.framesWritten(), 1.02 * 2 * kRate);
}

// What cannot be decoded is logged once and stays silent; the player goes on.
TEST_F(ChannelMappedPlayerTest, AFileThatIsNoSoundIsLoggedAndSilent) {
  NullSinkServer server(dir_, "rate=48000 channels=2");
  ASSERT_TRUE(server.ready());
  std::ofstream(dir_ / "text.mp3") << "no sound here\n";
  testing::LogLines log;
  const QUrl url = QUrl::fromLocalFile(QString::fromStdString((dir_ / "text.mp3").string()));
  ChannelMappedPlayer player(url, {{0, 0}}, std::nullopt);
  player.play();
  ASSERT_TRUE(spinUntil([&] { return player.failed(); }));
  player.play();  // a loop's next pass
  spinUntil([] { return false; }, 500);
  EXPECT_EQ(log.count("AudioChannel canot create AVAudioFile " + url.toString().toStdString()), 1);
  EXPECT_TRUE(player.isPlaying());
  EXPECT_EQ(player.framesWritten(), 0u);
  EXPECT_TRUE(player.deviceId().isEmpty());
}

// The server goes away mid-sound: logged, silence, the player goes on; the next pass plays on the
// server that came back.
TEST_F(ChannelMappedPlayerTest, ALostServerIsSilenceAndTheNextPassPlaysAgain) {
  auto server = std::make_unique<NullSinkServer>(dir_, "rate=48000 channels=2");
  ASSERT_TRUE(server->ready());
  testing::LogLines log;
  ChannelMappedPlayer player(stereoTones(dir_, "stereo.wav", 20), {{0, 0}, {1, 1}}, std::nullopt);
  player.play();
  ASSERT_TRUE(spinUntil([&] { return player.framesWritten() > kRate / 2; }));
  server.reset();
  ASSERT_TRUE(spinUntil([&] { return log.count("the sound server is gone") == 1; }));
  player.setVolume(0.5f);
  player.pause();
  player.resume();
  spinUntil([] { return false; }, 300);
  EXPECT_TRUE(player.isPlaying());

  server = std::make_unique<NullSinkServer>(dir_, "rate=48000 channels=2");
  ASSERT_TRUE(server->ready());
  player.play();
  ASSERT_TRUE(spinUntil([&] { return player.framesWritten() > kRate / 2; }));
  const auto r = recordChannels("oblanto_test", "front-left,front-right", 1.0);
  // At the half volume set meanwhile.
  EXPECT_NEAR(r.rms(0), 0.35 / 2, 0.03);
}

// A new default device takes the sound over while the player goes on, so nothing tells the
// server of a restart; a new default while nothing plays moves nothing.
TEST_F(ChannelMappedPlayerTest, ANewDefaultOutputTakesTheSoundWithoutARestart) {
  NullSinkServer server(dir_, "rate=48000 channels=2", {"oblanto_second"});
  ASSERT_TRUE(server.ready());
  std::mutex mutex;
  std::vector<std::string> reports;
  setCloudLogHandler([&](CloudLogReport r) {
    std::lock_guard lock(mutex);
    reports.push_back(r.message);
  });
  testing::LogLines log;
  {
    ChannelMappedPlayer player(stereoTones(dir_, "stereo.wav", 20), {{0, 0}, {1, 1}}, std::nullopt);
    player.play();
    ASSERT_TRUE(spinUntil([&] { return player.deviceId() == "oblanto_test" && player.framesWritten() > kRate / 4; }));
    run("pactl set-default-sink oblanto_second");
    ASSERT_TRUE(spinUntil([&] { return player.deviceId() == "oblanto_second"; }));
    const auto before = player.framesWritten();
    EXPECT_TRUE(spinUntil([&] { return player.framesWritten() > before + kRate / 4; }));
    EXPECT_EQ(log.count("new audio output oblanto_second selected"), 1);
    player.pause();
  }
  {
    ChannelMappedPlayer idle(stereoTones(dir_, "idle.wav", 1), {{0, 0}}, std::nullopt);
    run("pactl set-default-sink oblanto_test");
    spinUntil([] { return false; }, 500);
  }
  setCloudLogHandler(nullptr);
  EXPECT_EQ(log.count("new audio output"), 1);
  EXPECT_EQ(log.count("restarting Player"), 0);
  std::lock_guard lock(mutex);
  EXPECT_TRUE(reports.empty()) << reports.front();
}

}  // namespace
}  // namespace oblanto

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
