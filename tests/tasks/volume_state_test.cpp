#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include "core/settings/settings.h"
#include "support/temp_dir.h"
#include "tasks/model/volume_fade.h"
#include "tasks/volume_state.h"

namespace oblanto {
namespace {

using namespace std::chrono_literals;

std::vector<float> fadeLevels(float from, float to, std::chrono::duration<double> duration) {
  const auto fade = VolumeFade::plan(from, to, duration);
  std::vector<float> levels;
  float level = from;
  for (int i = 0; i < 1000; ++i) {
    const auto tick = fade.next(level);
    levels.push_back(level = tick.level);
    if (tick.finished) break;
  }
  return levels;
}

TEST(VolumeFade, Steps) {
  EXPECT_EQ(fadeLevels(0.0f, 1.0f, 0.8s), (std::vector<float>{0.125f, 0.25f, 0.375f, 0.5f, 0.625f, 0.75f, 0.875f, 1.0f}));
  EXPECT_DOUBLE_EQ(VolumeFade::plan(0, 1, 0.8s).interval.count(), 0.1);
  const auto down = fadeLevels(1.0f, 0.5f, 2s);
  ASSERT_EQ(down.size(), 21u);  // 32-bit steps of -0.025 land just above 0.5 on the 20th tick
  EXPECT_GT(down[19], 0.5f);
  EXPECT_EQ(down[20], 0.5f);
  const auto shortFade = VolumeFade::plan(0.2f, 0.7f, 0.05s);
  EXPECT_DOUBLE_EQ(shortFade.interval.count(), 0.05);
  EXPECT_EQ(fadeLevels(0.2f, 0.7f, 0.05s), (std::vector<float>{0.7f}));
  EXPECT_EQ(fadeLevels(0.0f, 1.0f, -0.8s).size(), 8u);  // a negative duration fades as its size
  EXPECT_EQ(VolumeFade::clamp(1.7f), 1.0f);
  EXPECT_EQ(VolumeFade::clamp(-3.0f), 0.0f);
  EXPECT_TRUE(VolumeFade::isImmediate(0.5f, 0.5f, 3s));
  EXPECT_TRUE(VolumeFade::isImmediate(0.1f, 0.5f, 0s));
}

TEST(VolumeState, SetsAtOnceOrFadesAndKeepsTheTargetInTheSettings) {
  testing::TempDir dir;
  testing::ScopedEnv home("OBLANTO_HOME", dir.path().string());
  static int argc = 1;
  static char name[] = "volume_state_test";
  static char* argv[] = {name, nullptr};
  if (QCoreApplication::instance() == nullptr) new QCoreApplication(argc, argv);

  VolumeState volume;
  EXPECT_FLOAT_EQ(volume.volumeLevel(), 1.0f);
  std::vector<float> published;
  QObject::connect(&volume, &VolumeState::volumeLevelChanged, [&](float v) { published.push_back(v); });
  volume.setVolume(0.25f, 0s);
  EXPECT_FLOAT_EQ(volume.volumeLevel(), 0.25f);
  EXPECT_FLOAT_EQ(settings::volumeLevel.get(), 0.25f);

  volume.setVolume(1.5f, 0.3s);
  EXPECT_FLOAT_EQ(settings::volumeLevel.get(), 1.0f);  // before the fade has run
  QElapsedTimer waited;
  waited.start();
  QCoreApplication::processEvents();
  while (volume.isFading() && waited.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  EXPECT_FLOAT_EQ(volume.volumeLevel(), 1.0f);
  EXPECT_EQ(published.size(), 4u);  // 0.25 at once, then three ticks of 0.25
  VolumeState restarted;
  EXPECT_FLOAT_EQ(restarted.volumeLevel(), 1.0f);
}

}  // namespace
}  // namespace oblanto
