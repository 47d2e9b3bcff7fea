#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

#include "media/audio/audio_test_files.h"
#include "media/audio/audio_view_model.h"
#include "support/component_fixture.h"
#include "support/event_loop_wait.h"
#include "support/pulse_null_sink.h"

namespace oblanto {
namespace {

using testing::NullSinkServer;
using testing::makeTone;
using testing::onPath;

// The RMS (0...1) of what the null sink plays over about one second, read from its monitor.
double recordedLevel(const testing::TempDir& dir) {
  const auto raw = (dir / "monitor.raw").string();
  testing::run("timeout 1.5 parec -d oblanto_test.monitor --raw --format=s16le --channels=1 --rate=44100 > '" + raw +
               "' 2>/dev/null");
  std::ifstream in(raw, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t n = bytes.size() / 2;
  if (n == 0) return 0;
  double sum = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const auto s = static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[2 * i]) |
                                             (static_cast<std::uint8_t>(bytes[2 * i + 1]) << 8));
    sum += (s / 32768.0) * (s / 32768.0);
  }
  return std::sqrt(sum / static_cast<double>(n));
}

class AudioSoundTest : public testing::ComponentFixture {};

TEST_F(AudioSoundTest, ASoundFileSoundsWhilePlayingAndIsSilentWhenPaused) {
  if (!onPath("pulseaudio") || !onPath("parec") || !onPath("ffmpeg")) GTEST_SKIP() << "pulseaudio or ffmpeg missing";
  testing::TempDir pulseDir;
  NullSinkServer server(pulseDir);
  ASSERT_TRUE(server.ready());
  makeTone(dir_.path(), "tone.wav", 20);

  auto c = testing::element("sound", ComponentType::audio);
  c->data->setMediaFile("tone.wav");
  c->data->setCutbeginning(2.0f);
  ContentRef ref = testing::refOf(*c);
  auto m = std::make_shared<AudioViewModel>(std::move(c), ref, *control_, std::nullopt, dir_.path(), nullptr);
  ASSERT_TRUE(m->hasSound());
  EXPECT_EQ(m->title(), "tone.wav");
  m->play();
  ASSERT_TRUE(testing::spinUntil([&] { return m->player().playbackState() == QMediaPlayer::PlayingState &&
                                              m->player().position() > 2500; }, 20000));
  EXPECT_GT(m->player().position(), 2000);  // started from the cut beginning
  // A full-scale sine has an RMS of about 0.35 at full volume; ffmpeg's tone is at 1/8 scale.
  double level = 0;
  ASSERT_TRUE(testing::spinUntil([&] {
    level = recordedLevel(pulseDir);
    return level > 0.01;
  }, 20000)) << level;

  // The local API's skip-to reaches components through the base class: the sound moves on.
  ComponentViewModel& component = *m;
  component.skip(12.0);
  EXPECT_TRUE(testing::spinUntil([&] { return m->player().position() >= 12000; }, 20000)) << m->player().position();
  EXPECT_LT(m->player().position(), 19000);

  m->pause(true);
  EXPECT_FALSE(m->isPlaying());
  testing::spinUntil([] { return false; }, 500);
  EXPECT_LT(recordedLevel(pulseDir), 0.001);
  m->stop();
}

// A sound handed over from another screen plays to its end and then leaves the screen's layers.
TEST_F(AudioSoundTest, AHandedOverSoundLeavesTheLayersAtItsEnd) {
  if (!onPath("pulseaudio") || !onPath("ffmpeg")) GTEST_SKIP() << "pulseaudio or ffmpeg missing";
  testing::TempDir pulseDir;
  NullSinkServer server(pulseDir);
  ASSERT_TRUE(server.ready());
  makeTone(dir_.path(), "short.wav", 1);
  auto c = testing::element("FLINGO-1", ComponentType::audio);
  c->setFlingoData(FlingoData{});
  c->editFlingoData()->type = ComponentType::audio;
  const QUrl url = QUrl::fromLocalFile(QString::fromStdString((dir_.path() / "short.wav").string()));
  c->editFlingoData()->url = url.toString().toStdString();
  ContentRef ref = testing::refOf(*c);
  auto m = std::make_shared<AudioViewModel>(std::move(c), ref, *control_, url, std::nullopt, nullptr);
  ASSERT_TRUE(m->hasSound());
  layers().add(m);
  m->play();
  ASSERT_TRUE(layers().contains(m.get()));
  EXPECT_TRUE(testing::spinUntil([&] { return !layers().contains(m.get()); }, 30000)) << "still a layer at its end";
  EXPECT_FALSE(m->isVisible());
}

}  // namespace
}  // namespace oblanto
