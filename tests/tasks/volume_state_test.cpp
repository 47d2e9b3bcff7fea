/*
 * Drives a VolumeState through an immediate change and a fade, checking the level, the signals
 * sent and the stored setting, then builds a second one that must start from that setting. The
 * fade needs a running Qt event loop, which the test supplies.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include "core/settings/settings.h"
#include "support/temp_dir.h"
#include "tasks/volume_state.h"

namespace oblanto {
namespace {

using namespace std::chrono_literals;

TEST(VolumeState, SetsAtOnceOrFadesAndKeepsTheTargetInTheSettings) {
  testing::TempDir dir;
  testing::ScopedEnv home("OBLANTO_HOME", dir.path().string());
  // QCoreApplication keeps referring to argc and argv, so they are static to outlive this test, as
  // the application does.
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

  // 1.5 is clamped to 1.0, leaving 0.75 to fade.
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
