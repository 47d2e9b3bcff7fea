/*
 * Sets the player's volume at once, as a fade, and from another thread, and watches the level, the
 * published changes and the stored setting. Fades and calls from other threads depend on the main
 * thread's event loop, so the tests run it themselves, with a time limit that turns a hang into a
 * failure.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <atomic>
#include <thread>
#include <vector>

#include "base/settings/settings.h"
#include "core/volume/volume_state.h"
#include "support/temp_dir.h"

namespace oblanto {
namespace {

using namespace std::chrono_literals;

// Qt keeps references to argc and argv for the application's whole life, hence the statics. The
// first call makes its thread Qt's main thread; later calls reuse the same application.
void ensureApplication() {
  static int argc = 1;
  static char name[] = "volume_state_test";
  static char* argv[] = {name, nullptr};
  if (QCoreApplication::instance() == nullptr) new QCoreApplication(argc, argv);
}

TEST(VolumeState, SetsAtOnceOrFadesAndKeepsTheTargetInTheSettings) {
  testing::TempDir dir;
  testing::ScopedEnv home("OBLANTO_HOME", dir.path().string());
  ensureApplication();

  VolumeState volume;
  EXPECT_FLOAT_EQ(volume.volumeLevel(), 1.0f);
  std::vector<float> published;
  QObject::connect(&volume, &VolumeState::volumeLevelChanged, [&](float v) { published.push_back(v); });
  volume.setVolume(0.25f, 0s);
  EXPECT_FLOAT_EQ(volume.volumeLevel(), 0.25f);
  EXPECT_FLOAT_EQ(settings::volumeLevel.get(), 0.25f);

  // 1.5 is limited to 1.0. The setting takes this target at once, while the level climbs from 0.25
  // in three steps to 1.0.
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

// A task sets the level from its own thread: the level changes, and is published, on the main
// thread, and the call returns once it has.
TEST(VolumeState, ASetFromATaskThreadChangesTheLevelOnTheMainThread) {
  testing::TempDir dir;
  testing::ScopedEnv home("OBLANTO_HOME", dir.path().string());
  ensureApplication();
  VolumeState volume;
  std::vector<std::thread::id> publishedOn;
  // Connected without a context object, the lambda runs in the thread that emits, so the id it
  // notes is the publishing thread's.
  QObject::connect(&volume, &VolumeState::volumeLevelChanged, [&](float) { publishedOn.push_back(std::this_thread::get_id()); });
  std::atomic<bool> done = false;
  float seenByTheTask = -1;
  std::thread task([&] {
    volume.setVolume(0.4f, 0s);
    seenByTheTask = volume.volumeLevel();
    done = true;
  });
  // The task's set waits for the main thread, so events must run before the join; joining first
  // would leave the two threads waiting for each other.
  QElapsedTimer waited;
  waited.start();
  while (!done && waited.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  task.join();
  EXPECT_FLOAT_EQ(seenByTheTask, 0.4f);
  EXPECT_EQ(publishedOn, std::vector<std::thread::id>{std::this_thread::get_id()});
}

}  // namespace
}  // namespace oblanto
