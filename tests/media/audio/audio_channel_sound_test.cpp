#include <gtest/gtest.h>

#include <QByteArray>
#include <QProcess>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "media/audio/audio_view_model.h"
#include "platform/audio/channel_mapped_player.h"
#include "support/component_fixture.h"
#include "support/event_loop_wait.h"
#include "support/log_lines.h"
#include "support/pulse_null_sink.h"

namespace oblanto {
namespace {

using testing::onPath;

constexpr int kRate = 48000;
constexpr int kSinkChannels = 4;
// 10 ms windows hold whole cycles of both tones, so their RMS does not ripple.
constexpr int kWindow = kRate / 100;
constexpr double kLeftHz = 500, kRightHz = 700;

// What a sink played: interleaved float frames of its four channels, read from its monitor.
struct Recording {
  std::vector<float> samples;

  std::size_t frames() const { return samples.size() / kSinkChannels; }
  double rms(int channel, std::size_t from = 0, std::size_t to = SIZE_MAX) const {
    to = std::min(to, frames());
    if (to <= from) return 0;
    double sum = 0;
    for (std::size_t f = from; f < to; ++f) sum += double(samples[f * kSinkChannels + channel]) * samples[f * kSinkChannels + channel];
    return std::sqrt(sum / double(to - from));
  }
  // The tone's frequency from its zero crossings.
  double frequency(int channel) const {
    int crossings = 0;
    for (std::size_t f = 1; f < frames(); ++f) {
      if ((samples[(f - 1) * kSinkChannels + channel] < 0) != (samples[f * kSinkChannels + channel] < 0)) ++crossings;
    }
    return frames() == 0 ? 0 : crossings / 2.0 / (double(frames()) / kRate);
  }
  std::vector<double> windows(int channel) const {
    std::vector<double> levels;
    for (std::size_t f = 0; f + kWindow <= frames(); f += kWindow) levels.push_back(rms(channel, f, f + kWindow));
    return levels;
  }
};

// Records `seconds` of the sink's monitor while the event loop keeps the player fed; `during`
// runs on the way (it may spin the loop itself), once the recording has begun: the null sinks
// play silence while nothing else, so the first bytes come as soon as parec is connected.
Recording record(const std::string& sink, double seconds, const std::function<void()>& during = {}) {
  QProcess parec;
  parec.start("timeout", {QString::number(seconds), "parec", "-d", QString::fromStdString(sink + ".monitor"), "--raw",
                          "--format=float32le", "--channels=4", QString("--rate=%1").arg(kRate), "--latency-msec=20"});
  parec.waitForStarted(10000);
  QByteArray raw;
  if (during) {
    testing::spinUntil(
        [&] {
          raw += parec.readAllStandardOutput();
          return !raw.isEmpty() || parec.state() == QProcess::NotRunning;
        },
        20000);
    during();
  }
  testing::spinUntil([&] {
    raw += parec.readAllStandardOutput();
    return parec.state() == QProcess::NotRunning;
  }, int(seconds * 1000) + 20000);
  raw += parec.readAllStandardOutput();
  Recording r;
  r.samples.resize(static_cast<std::size_t>(raw.size()) / sizeof(float));
  std::memcpy(r.samples.data(), raw.constData(), r.samples.size() * sizeof(float));
  return r;
}

using testing::spinFor;

// Qt's sound devices connect to one server for the life of the process, so every case shares one.
class AudioChannelSoundTest : public testing::ComponentFixture {
 protected:
  static void SetUpTestSuite() {
    if (!onPath("pulseaudio") || !onPath("parec") || !onPath("sox") || !onPath("pactl")) return;
    pulseDir_ = new testing::TempDir;
    server_ = new testing::NullSinkServer(*pulseDir_, "channels=4 rate=48000", {"oblanto_second"});
  }
  static void TearDownTestSuite() {
    delete server_;
    delete pulseDir_;
    server_ = nullptr;
    pulseDir_ = nullptr;
  }
  void SetUp() override {
    if (server_ == nullptr) GTEST_SKIP() << "pulseaudio, pactl or sox missing";
    ASSERT_TRUE(server_->ready());
    testing::run("pactl set-default-sink oblanto_test");
  }

  // A stereo sine file, 500 Hz on the left, 700 Hz on the right, at half scale.
  void makeStereoTones(const std::string& name, double seconds) {
    testing::run("sox -n -r 48000 -c 2 -b 16 '" + (dir_ / name).string() + "' synth " + std::to_string(seconds) +
                 " sine " + std::to_string(kLeftHz) + " sine " + std::to_string(kRightHz) + " vol 0.5 2>&1");
  }

  std::shared_ptr<AudioViewModel> routed(const std::string& file, bool loop = false) {
    auto c = testing::element("sound", ComponentType::audio);
    c->data->setMediaFile(file);
    c->data->setAudiochannel(AudioChannelsType{{{0, 2}, {1, 3}}, {}});
    c->params->time.loop = loop;
    ContentRef ref = testing::refOf(*c);
    return std::make_shared<AudioViewModel>(std::move(c), ref, *control_, std::nullopt, dir_.path(), nullptr);
  }

  static bool sounding(AudioViewModel& m) {
    return testing::spinUntil([&] { return m.engine()->framesWritten() > kRate / 2; }, 20000);
  }

  static inline testing::TempDir* pulseDir_ = nullptr;
  static inline testing::NullSinkServer* server_ = nullptr;
};

TEST_F(AudioChannelSoundTest, AStereoFileRoutedToOutputsTwoAndThreeSoundsThereOnly) {
  makeStereoTones("stereo.wav", 20);
  auto m = routed("stereo.wav");
  ASSERT_NE(m->engine(), nullptr);
  m->play();
  ASSERT_TRUE(sounding(*m));
  EXPECT_EQ(m->engine()->channelMap(), (ChannelMap{-1, -1, 0, 1}));
  const Recording r = record("oblanto_test", 1.5);
  ASSERT_GT(r.frames(), std::size_t(kRate / 2));
  EXPECT_LT(r.rms(0), 0.001);
  EXPECT_LT(r.rms(1), 0.001);
  // A sine at half scale has an RMS of about 0.35.
  EXPECT_NEAR(r.rms(2), 0.35, 0.05);
  EXPECT_NEAR(r.rms(3), 0.35, 0.05);
  EXPECT_NEAR(r.frequency(2), kLeftHz, 20);
  EXPECT_NEAR(r.frequency(3), kRightHz, 20);
  m->stop();
}

TEST_F(AudioChannelSoundTest, HalfTheVolumeIsSixDecibelsDownAndAFadeEndsSilentInAtMostTenSteps) {
  makeStereoTones("stereo.wav", 30);
  auto m = routed("stereo.wav");
  m->play();
  ASSERT_TRUE(sounding(*m));
  const double full = record("oblanto_test", 1.0).rms(2);
  ASSERT_GT(full, 0.1);
  m->setVolume(0.5f, 0);
  spinFor(500);  // what the sink already held has played
  const double half = record("oblanto_test", 1.0).rms(2);
  EXPECT_NEAR(20 * std::log10(half / full), -6.02, 0.3);

  m->setVolume(1.0f, 0);
  spinFor(500);
  // A one-second fade on the component's own timers, each of its steps given a tenth of a second.
  const Recording r = record("oblanto_test", 3.0, [&] {
    spinFor(700);
    m->fade(1.0f, 0.0f, 1.0);
    for (int i = 0; i < 12; ++i) {
      seconds(0.1);
      spinFor(100);
    }
  });
  m->stop();
  const auto levels = r.windows(2);
  ASSERT_GT(levels.size(), 100u);
  // Plateaus of at least four windows between full level and silence are the fade's steps.
  int steps = 0;
  std::size_t run = 1;
  for (std::size_t i = 1; i <= levels.size(); ++i) {
    if (i < levels.size() && std::abs(levels[i] - levels[i - 1]) < 0.004) {
      ++run;
      continue;
    }
    const double level = levels[i - 1];
    if (run >= 4 && level > 0.02 * full && level < 0.98 * full) ++steps;
    run = 1;
  }
  EXPECT_GE(steps, 3);
  EXPECT_LE(steps, 10);
  EXPECT_EQ(levels.back(), 0.0);  // the last windows are silent
  EXPECT_NEAR(levels.front(), full, 0.05);
}

TEST_F(AudioChannelSoundTest, ALoopingRoutedSoundPlaysItsWholeFileAgainOnEveryPass) {
  makeStereoTones("short.wav", 1.0);
  auto m = routed("short.wav", true);
  m->play();
  ASSERT_TRUE(testing::spinUntil([&] { return m->engine()->framesWritten() >= std::size_t(kRate) * 9 / 10; }, 20000));
  // The file ends and plays out, and the sink stays silent until the loop timer runs: how long the
  // sound server takes to play out what it holds depends on the machine's load.
  EXPECT_TRUE(testing::spinUntil([] { return record("oblanto_test", 0.5).rms(2) < 0.001; }, 30000))
      << "the sound did not end with its file";
  // The loop timer: a new pass, the whole second of the file heard again.
  const Recording again = record("oblanto_test", 4.0, [&] {
    seconds(1.0);
    EXPECT_TRUE(sounding(*m));
  });
  const auto levels = again.windows(2);
  EXPECT_GE(std::count_if(levels.begin(), levels.end(), [](double level) { return level > 0.1; }), 90)
      << "10 ms windows in " << again.frames() << " frames";
  m->stop();
}

TEST_F(AudioChannelSoundTest, ANewDefaultOutputTakesTheSoundAndThePlayerGoesOn) {
  makeStereoTones("stereo.wav", 30);
  testing::LogLines log;
  auto m = routed("stereo.wav");
  m->play();
  ASSERT_TRUE(sounding(*m));
  EXPECT_EQ(m->engine()->deviceId(), "oblanto_test");
  testing::run("pactl set-default-sink oblanto_second");
  ASSERT_TRUE(testing::spinUntil([&] { return m->engine()->deviceId() == "oblanto_second"; }, 20000));
  // The sound moves and the player goes on: no restart is announced.
  EXPECT_EQ(log.count("new audio output oblanto_second selected"), 1);
  EXPECT_EQ(log.count("restarting Player"), 0);
  EXPECT_TRUE(m->isPlaying());
  // An idle null sink takes up to its two-second block to start taking a new stream.
  const auto before = m->engine()->framesWritten();
  ASSERT_TRUE(testing::spinUntil([&] { return m->engine()->framesWritten() > before + kRate / 2; }, 20000));
  const Recording r = record("oblanto_second", 1.0);
  EXPECT_NEAR(r.rms(2), 0.35, 0.05);
  EXPECT_NEAR(r.rms(3), 0.35, 0.05);
  EXPECT_LT(r.rms(0), 0.001);
  EXPECT_LT(record("oblanto_test", 1.0).rms(2), 0.001);

  // Paused, and back to the first output: it waits there and goes on when resumed.
  m->pause(true);
  testing::run("pactl set-default-sink oblanto_test");
  ASSERT_TRUE(testing::spinUntil([&] { return m->engine()->deviceId() == "oblanto_test"; }, 20000));
  EXPECT_EQ(log.count("new audio output oblanto_test selected"), 1);
  EXPECT_EQ(log.count("restarting Player"), 0);
  const auto paused = m->engine()->framesWritten();
  spinFor(300);
  EXPECT_EQ(m->engine()->framesWritten(), paused);
  m->resume();
  ASSERT_TRUE(testing::spinUntil([&] { return m->engine()->framesWritten() > paused + kRate / 2; }, 20000));
  EXPECT_NEAR(record("oblanto_test", 1.0).rms(3), 0.35, 0.05);
  m->stop();
}

}  // namespace
}  // namespace oblanto
