/*
 * Checks that SystemAudio changes the volume and mute of a live PulseAudio null sink and sees
 * changes made from outside. pactl gives the independent view: it first confirms what the object
 * set, then sets a volume that the object has to report. The steps build on each other, as the
 * mute set first is what the volume change must clear.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "platform/audio/audio_hardware_pulse.h"
#include "platform/audio/system_audio.h"
#include "support/pulse_null_sink.h"
#include "support/temp_dir.h"

extern char** environ;

namespace oblanto {
namespace {
using testing::NullSinkServer;
using testing::onPath;
using testing::run;
using testing::TempDir;

TEST(PulseNullSink, VolumeAndMuteReachTheServer) {
  if (!onPath("pulseaudio") || !onPath("pactl")) GTEST_SKIP() << "pulseaudio and pactl are not installed";
  TempDir dir;
  NullSinkServer server(dir);
  ASSERT_TRUE(server.ready());
  std::vector<std::string> lines;
  SystemAudio audio(std::make_shared<PulseAudioHardware>(std::chrono::milliseconds(2000)),
                    [&](const std::string& line) { lines.push_back(line); });
  EXPECT_NE(audio.defaultOutputDevice(), 0u);

  audio.applyMute(true);
  EXPECT_NE(run("pactl get-sink-mute @DEFAULT_SINK@").find("yes"), std::string::npos);
  audio.setSystemVolume(0.4f);  // unmutes as well
  const std::string volume = run("pactl get-sink-volume @DEFAULT_SINK@");
  EXPECT_NE(volume.find("40%"), std::string::npos) << volume;
  EXPECT_NE(run("pactl get-sink-mute @DEFAULT_SINK@").find("no"), std::string::npos);
  EXPECT_NEAR(audio.getSystemVolume(), 0.4f, 0.005f);

  run("pactl set-sink-volume @DEFAULT_SINK@ 75%");
  // A level remembered from the 0.4 set above would fail here, so the volume has to be read from
  // the server again.
  EXPECT_NEAR(audio.getSystemVolume(), 0.75f, 0.005f);
  EXPECT_FALSE(audio.isMuted());
}

}  // namespace
}  // namespace oblanto
