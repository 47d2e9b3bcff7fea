/*
 * Checks the conversions between sink indexes and device ids and between levels and PulseAudio
 * volumes, then the calls of SystemAudio over PulseAudioHardware when no server can be reached.
 * The conversions need no server, and the last test collects the lines that SystemAudio logs.
 */
#include <gtest/gtest.h>
#include <pulse/def.h>
#include <pulse/volume.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/audio_hardware_pulse.h"
#include "platform/audio/pulse_volume.h"
#include "platform/audio/system_audio.h"
#include "support/temp_dir.h"

namespace oblanto {
namespace {
using testing::ScopedEnv;
using testing::TempDir;

// An id is the sink index plus one, so sink 0 becomes 1 and id 0 is free to mean no device;
// PA_INVALID_INDEX maps to 0 and back.
TEST(PulseVolume, SinkIndexZeroIsADevice) {
  EXPECT_EQ(pulse::deviceIdFromSinkIndex(0), 1u);
  EXPECT_EQ(pulse::deviceIdFromSinkIndex(41), 42u);
  EXPECT_EQ(pulse::deviceIdFromSinkIndex(PA_INVALID_INDEX), 0u);
  EXPECT_EQ(pulse::sinkIndexFromDeviceId(1), 0u);
  EXPECT_EQ(pulse::sinkIndexFromDeviceId(42), 41u);
  EXPECT_EQ(pulse::sinkIndexFromDeviceId(0), PA_INVALID_INDEX);
}

TEST(PulseVolume, LinearInNormalVolume) {
  struct Row {
    float level;
    uint32_t volume;
  };
  // PA_VOLUME_NORM is 65536, so 0.4 gives 26214.4 and the whole number 26214; a negative level
  // ends at muted.
  const Row rows[] = {{0.0f, PA_VOLUME_MUTED}, {1.0f, PA_VOLUME_NORM}, {0.5f, PA_VOLUME_NORM / 2},
                      {0.4f, 26214}, {-0.2f, PA_VOLUME_MUTED}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.level);
    EXPECT_EQ(pulse::pulseVolumeFromLevel(row.level), row.volume);
  }
  EXPECT_EQ(pulse::pulseVolumeFromLevel(std::numeric_limits<float>::quiet_NaN()), PA_VOLUME_MUTED);
  EXPECT_LE(pulse::pulseVolumeFromLevel(1e12f), PA_VOLUME_MAX);
  EXPECT_FLOAT_EQ(pulse::levelFromPulseVolume(PA_VOLUME_NORM), 1.0f);
  EXPECT_NEAR(pulse::levelFromPulseVolume(26214), 0.4f, 1e-4);
  EXPECT_FLOAT_EQ(pulse::levelFromPulseVolume(PA_VOLUME_INVALID), 0.0f);
}

// With no sound server the calls answer the no-device values quickly and never spawn a server.
TEST(PulseAudioHardware, NoServerAnswersNeutralValues) {
  TempDir dir;
  // Set before the hardware object is made, so that it looks for this socket and not for the
  // user's own server.
  ScopedEnv server("PULSE_SERVER", "unix:" + (dir.path() / "no-server").string());
  std::vector<std::string> lines;
  SystemAudio audio(std::make_shared<PulseAudioHardware>(std::chrono::milliseconds(2000)),
                    [&](const std::string& line) { lines.push_back(line); });
  EXPECT_EQ(audio.defaultOutputDevice(), 0u);
  EXPECT_FLOAT_EQ(audio.getSystemVolume(), 0.0f);
  EXPECT_FALSE(audio.isMuted());
  audio.setSystemVolume(0.5f);
  audio.applyMute(true);
  // ASSERT, as lines[5] below would run past the end of a shorter list.
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[5], "Audio Device unknown");
}

}  // namespace
}  // namespace oblanto
