#include <gtest/gtest.h>

#include <QCoreApplication>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <vector>

#include "menu/audio.h"
#include "support/event_loop_wait.h"
#include "support/log_lines.h"
#include "support/pulse_null_sink.h"
#include "support/temp_dir.h"

namespace oblanto {
namespace {

using testing::MonitorRecording;
using testing::NullSinkServer;
using testing::onPath;
using testing::TempDir;

constexpr double kWindow = 0.02;  // seconds of one envelope step

// The RMS of each 20 ms window of the recording.
std::vector<double> envelope(const std::vector<double>& samples) {
  const auto step = static_cast<std::size_t>(MonitorRecording::kRate * kWindow);
  std::vector<double> out;
  for (std::size_t at = 0; at + step <= samples.size(); at += step) {
    out.push_back(testing::rmsOf(std::vector<double>(samples.begin() + at, samples.begin() + at + step)));
  }
  return out;
}

// The windows from `from` on that sound (above a tenth of `level`): first and one past the last.
std::pair<std::size_t, std::size_t> sounding(const std::vector<double>& env, std::size_t from, double level) {
  std::size_t first = env.size();
  std::size_t last = env.size();
  for (std::size_t i = from; i < env.size(); ++i) {
    if (env[i] > level / 10) {
      if (first == env.size()) first = i;
      last = i + 1;
    }
  }
  return {first, last};
}

// One server for the whole program: the media framework keeps its connection to the first one.
class InterfaceSoundTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!onPath("pulseaudio") || !onPath("parec") || !onPath("sox")) return;
    pulseDir_ = new TempDir;
    server_ = new NullSinkServer(*pulseDir_);
  }
  static void TearDownTestSuite() {
    delete server_;
    delete pulseDir_;
    server_ = nullptr;
    pulseDir_ = nullptr;
  }
  void SetUp() override {
    if (server_ == nullptr) GTEST_SKIP() << "pulseaudio or sox missing";
    ASSERT_TRUE(server_->ready());
    ASSERT_EQ(
        std::system(
            ("'" OBLANTO_SOURCE_DIR "/scripts/make-menu-assets' sounds '" + sounds_.path().string() + "'").c_str()),
        0);
  }
  // Where the recording stands now, in windows.
  std::size_t windowNow() const {
    std::error_code ec;
    const auto bytes = std::filesystem::file_size(*pulseDir_ / "monitor.raw", ec);
    return ec ? 0 : static_cast<std::size_t>(bytes / 2 / (MonitorRecording::kRate * kWindow));
  }

  static inline TempDir* pulseDir_ = nullptr;
  static inline NullSinkServer* server_ = nullptr;
  TempDir sounds_;
};

TEST_F(InterfaceSoundTest, ATapIsHeardAndASecondTapRestartsIt) {
  Audio audio(sounds_.path());
  MonitorRecording recording(*pulseDir_);
  ASSERT_TRUE(recording.started());
  testing::spinFor(300);
  const std::size_t firstMark = windowNow();
  audio.play(InterfaceSound::menu, 1.0F);
  testing::spinFor(400);
  const std::size_t secondMark = windowNow();
  audio.play(InterfaceSound::menu, 1.0F);
  testing::spinFor(1400);
  const auto env = envelope(recording.stop());
  // The tone is a sine at half scale: an RMS of about 0.35.
  const double level = 0.5 / std::sqrt(2.0);
  const auto [first, last] = sounding(env, firstMark, level);
  ASSERT_LT(first, env.size()) << "nothing was heard";
  EXPECT_LE((first - firstMark) * kWindow, 1.0);  // the first play also loads the file
  // Heard from the restart on for the whole tone, never louder than one copy.
  const auto [restart, end] = sounding(env, secondMark + 3, level);
  ASSERT_LT(restart, env.size());
  const double heard = (end - secondMark) * kWindow;
  EXPECT_GE(heard, 0.8 - 2 * kWindow);
  // A second copy queued behind the first would end 0.4 s after the first one, 1.2 s after the
  // mark; the restart ends 0.8 s after it plus the delay before a sound is heard, which a loaded
  // machine lengthens.
  EXPECT_LT(heard, 0.8 + 0.4 - 2 * kWindow) << "the second play waited for the first";
  double loudest = 0;
  for (std::size_t i = first; i < end; ++i) loudest = std::max(loudest, env[i]);
  EXPECT_NEAR(loudest, level, level * 0.15) << "two copies sounded over each other";
}

TEST_F(InterfaceSoundTest, TheVolumeIsReadAtEveryPlay) {
  Audio audio(sounds_.path());
  MonitorRecording recording(*pulseDir_);
  ASSERT_TRUE(recording.started());
  testing::spinFor(300);
  const std::size_t loudMark = windowNow();
  audio.play(InterfaceSound::menu, 1.0F);
  testing::spinFor(1300);
  const std::size_t softMark = windowNow();
  audio.play(InterfaceSound::menu, 0.2F);
  testing::spinFor(1300);
  const auto env = envelope(recording.stop());
  // The tone's level between two marks: the mean of the windows above half of the loudest one,
  // which leaves out the fades and the silence around it.
  auto steady = [&](std::size_t from, std::size_t to) {
    double top = 0;
    for (std::size_t i = from; i < std::min(to, env.size()); ++i) top = std::max(top, env[i]);
    double sum = 0;
    int n = 0;
    for (std::size_t i = from; i < std::min(to, env.size()); ++i) {
      if (env[i] > top / 2) {
        sum += env[i];
        ++n;
      }
    }
    return n == 0 ? 0.0 : sum / n;
  };
  const double loud = steady(loudMark, softMark);
  const double soft = steady(softMark, env.size());
  ASSERT_GT(loud, 0.1);
  EXPECT_NEAR(soft / loud, 0.2, 0.03) << loud << " " << soft;
}

TEST_F(InterfaceSoundTest, NamesAreExactAndAMissingFileIsReportedOnce) {
  std::filesystem::remove(sounds_ / "Submarine.wav");
  Audio audio(sounds_.path());
  testing::LogLines log;
  MonitorRecording recording(*pulseDir_);
  ASSERT_TRUE(recording.started());
  audio.play("menu", 1.0F);
  audio.play(InterfaceSound::menu, 1.0F);
  audio.play("Ping", 1.0F);  // another name: nothing
  testing::spinFor(800);
  EXPECT_EQ(log.count("could not find resource with nameSubmarine.wav"), 1);
  auto quiet = envelope(recording.stop());
  double loudest = 0;
  for (double v : quiet) loudest = std::max(loudest, v);
  EXPECT_LT(loudest, 0.001);

  MonitorRecording again(*pulseDir_);
  ASSERT_TRUE(again.started());
  audio.play("ping", 1.0F);
  testing::spinFor(900);
  const auto env = envelope(again.stop());
  loudest = 0;
  for (double v : env) loudest = std::max(loudest, v);
  EXPECT_GT(loudest, 0.05);
  EXPECT_EQ(log.count("could not find resource"), 1);
}

}  // namespace
}  // namespace oblanto
