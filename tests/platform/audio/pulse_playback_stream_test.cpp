#include "platform/audio/pulse_playback_stream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "support/log_lines.h"
#include "support/polling_wait.h"
#include "support/pulse_null_sink.h"
#include "support/temp_dir.h"

namespace oblanto {
namespace {

using namespace std::chrono_literals;
using testing::NullSinkServer;
using testing::onPath;
using testing::recordChannels;
using testing::TempDir;

constexpr std::uint32_t kRate = 48000;

// Tones of 300 Hz, 400 Hz, ... one a channel of the device, at a quarter of full scale, for
// `seconds` (none: without end).
class Tones : public PulsePlaybackStream::Source {
 public:
  explicit Tones(double seconds = 0) : limit_(seconds > 0 ? std::size_t(seconds * kRate) : SIZE_MAX) {}
  void opening(const PlaybackDevice& device) override {
    std::lock_guard lock(mutex_);
    device_ = device;
  }
  std::size_t pull(float* out, std::size_t frames) override {
    const int channels = device().channels;
    const std::size_t n = std::min(frames, limit_ - frame_);
    for (std::size_t f = 0; f < n; ++f, ++frame_) {
      for (int c = 0; c < channels; ++c) {
        out[f * channels + c] = 0.25f * float(std::sin(2 * M_PI * (300 + 100 * c) * double(frame_) / kRate));
      }
    }
    pulled_ += n;
    return n;
  }
  bool ended() override { return frame_ >= limit_; }

  PlaybackDevice device() const {
    std::lock_guard lock(mutex_);
    return device_;
  }
  std::size_t pulled() const { return pulled_; }

 private:
  mutable std::mutex mutex_;
  PlaybackDevice device_;
  std::size_t limit_;
  std::size_t frame_ = 0;
  std::atomic<std::size_t> pulled_{0};
};

bool skipWithoutTools() { return !onPath("pulseaudio") || !onPath("parec") || !onPath("pactl"); }

// The stream takes the sink's own channels, so its channel k sounds on the device's channel k
// whether the device names its channels by speaker position or not at all.
TEST(PulsePlaybackStream, ItsChannelKSoundsOnTheDevicesChannelK) {
  if (skipWithoutTools()) GTEST_SKIP() << "pulseaudio, parec or pactl missing";
  struct Case {
    std::string map;
    std::string format;  // the device's samples; the stream writes 16-bit ones to a 16-bit device
    std::uint32_t bytes;
  };
  const Case cases[] = {
      {"front-left,front-right,rear-left,rear-right,front-center,lfe", "s16le", 2},
      {"aux0,aux1,aux2,aux3", "s16le", 2},
      {"front-left,front-right", "s16le", 2},
      {"aux0,aux1,aux2,aux3", "float32le", 4},
  };
  for (const auto& [map, format, bytes] : cases) {
    TempDir dir;
    const int channels = 1 + static_cast<int>(std::count(map.begin(), map.end(), ','));
    NullSinkServer server(
        dir, "rate=48000 format=" + format + " channels=" + std::to_string(channels) + " channel_map=" + map);
    ASSERT_TRUE(server.ready());
    Tones tones;
    PulsePlaybackStream stream({});
    stream.open("", kRate, true, 1.0f, &tones);
    ASSERT_TRUE(testing::sleepUntil([&] { return stream.framesTaken() > kRate / 4; }, 20s)) << map;
    EXPECT_EQ(tones.device().sink, "oblanto_test");
    EXPECT_EQ(tones.device().channels, channels);
    const auto r = recordChannels("oblanto_test", map, 1.0);
    ASSERT_GT(r.frames(), std::size_t(kRate / 4)) << map;
    for (int c = 0; c < channels; ++c) {
      EXPECT_NEAR(r.frequency(c), 300 + 100 * c, 10) << map << " channel " << c;
      EXPECT_NEAR(r.rms(c), 0.25 / std::sqrt(2.0), 0.03) << map << " channel " << c;
    }
    // The server asks for large pieces, so the stream's thread seldom wakes.
    const auto buffering = stream.buffering();
    const std::uint32_t second = kRate * bytes * static_cast<std::uint32_t>(channels);
    EXPECT_GE(buffering.requestBytes, second / 3) << map;
    EXPECT_GE(buffering.targetBytes, second * 3 / 4) << map;
  }
}

TEST(PulsePlaybackStream, PausedItTakesNothingAndIsSilentThenGoesOn) {
  if (skipWithoutTools()) GTEST_SKIP() << "pulseaudio, parec or pactl missing";
  TempDir dir;
  NullSinkServer server(dir, "rate=48000 channels=2");
  ASSERT_TRUE(server.ready());
  Tones tones;
  PulsePlaybackStream stream({});
  stream.open("", kRate, false, 1.0f, &tones);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(tones.pulled(), 0u);
  stream.setPlaying(true);
  ASSERT_TRUE(testing::sleepUntil([&] { return stream.framesTaken() > kRate / 4; }, 20s));
  EXPECT_GT(recordChannels("oblanto_test", "front-left,front-right", 0.5).rms(0), 0.1);
  stream.setPlaying(false);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const std::size_t paused = tones.pulled();
  EXPECT_LT(recordChannels("oblanto_test", "front-left,front-right", 0.5).rms(0), 0.001);
  EXPECT_EQ(tones.pulled(), paused);
  stream.setPlaying(true);
  ASSERT_TRUE(testing::sleepUntil([&] { return tones.pulled() > paused; }, 20s));
}

// A sound shorter than the stream's buffer never fills it, and plays all the same.
TEST(PulsePlaybackStream, ASoundShorterThanItsBufferPlays) {
  if (skipWithoutTools()) GTEST_SKIP() << "pulseaudio, parec or pactl missing";
  TempDir dir;
  NullSinkServer server(dir, "rate=48000 channels=2");
  ASSERT_TRUE(server.ready());
  Tones tones(0.2);
  PulsePlaybackStream stream({});
  std::thread recorder;
  testing::ChannelRecording r;
  // An idle null sink takes up to its two-second block to start taking a new stream.
  recorder = std::thread([&] { r = recordChannels("oblanto_test", "front-left,front-right", 3.5); });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // parec is listening
  stream.open("", kRate, true, 1.0f, &tones);
  recorder.join();
  EXPECT_EQ(tones.pulled(), std::size_t(kRate / 5));
  std::size_t loud = 0;
  for (std::size_t f = 0; f < r.frames(); ++f) loud += std::abs(r.samples[f * 2]) > 0.05f ? 1 : 0;
  EXPECT_GT(loud, std::size_t(kRate / 10));
}

// A lost server leaves the stream closed, logged; a new one plays again on the next open().
TEST(PulsePlaybackStream, ALostServerIsLoggedAndANewOnePlaysAgain) {
  if (skipWithoutTools()) GTEST_SKIP() << "pulseaudio, parec or pactl missing";
  TempDir dir;
  testing::LogLines log;
  Tones tones;
  PulsePlaybackStream stream({});
  auto server = std::make_unique<NullSinkServer>(dir, "rate=48000 channels=2");
  ASSERT_TRUE(server->ready());
  stream.open("", kRate, true, 1.0f, &tones);
  ASSERT_TRUE(testing::sleepUntil([&] { return tones.pulled() > 0; }, 20s));
  EXPECT_TRUE(stream.isOpen());
  server.reset();
  ASSERT_TRUE(testing::sleepUntil([&] { return !stream.isOpen(); }, 20s));
  EXPECT_EQ(log.count("the sound server is gone"), 1);
  stream.setVolume(0.5f);  // nothing to reach: no harm
  stream.setPlaying(true);

  server = std::make_unique<NullSinkServer>(dir, "rate=48000 channels=2");
  ASSERT_TRUE(server->ready());
  const std::size_t before = tones.pulled();
  stream.open("", kRate, true, 1.0f, &tones);
  ASSERT_TRUE(testing::sleepUntil([&] { return tones.pulled() > before && stream.framesTaken() > kRate / 4; }, 20s));
  EXPECT_GT(recordChannels("oblanto_test", "front-left,front-right", 0.5).rms(1), 0.1);
}

TEST(PulsePlaybackStream, WithoutAServerItSaysSoAndStaysClosed) {
  TempDir dir;
  testing::ScopedEnv server("PULSE_SERVER", "unix:" + (dir / "none").string());
  testing::LogLines log;
  Tones tones;
  PulsePlaybackStream stream({});
  stream.open("", kRate, true, 1.0f, &tones);
  ASSERT_TRUE(testing::sleepUntil([&] { return !stream.isOpen(); }, 20s));
  EXPECT_EQ(tones.pulled(), 0u);
  EXPECT_GE(log.count("AudioChannel"), 1);
}

}  // namespace
}  // namespace oblanto
