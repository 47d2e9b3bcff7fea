#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>

#include "menu/infobar_readings.h"

namespace oblanto {
namespace {

TEST(InfobarReadings, MissingSourcesGiveTheirFallbacks) {
  const InfobarReadings none = readInfobarValues({});
  EXPECT_EQ(none.serialNumber, "");
  EXPECT_EQ(none.computerName, "");
  EXPECT_EQ(none.ipAddress, "0.0.0.0");
  EXPECT_EQ(none.wifiRSSI, std::nullopt);
  InfobarSources empty;
  empty.ipAddress = [] { return std::string(); };
  EXPECT_EQ(readInfobarValues(empty).ipAddress, "0.0.0.0");
}

// A reading that hangs on the machine is not doubled by the next ticks, nor by a restart, and the
// values arrive on the thread the reader lives on once it comes back.
TEST(InfobarReadings, OneReadingAtATime) {
  std::mutex mutex;
  std::condition_variable released;
  bool release = false;
  std::atomic<int> calls{0};
  std::atomic<int> concurrent{0};
  std::atomic<int> most{0};
  InfobarSources sources;
  sources.serialNumber = [&] {
    ++calls;
    most = std::max(most.load(), ++concurrent);
    std::unique_lock lock(mutex);
    released.wait(lock, [&] { return release; });
    --concurrent;
    return std::string("SLOW-SERIAL");
  };
  InfobarReader reader(sources);
  int changes = 0;
  QObject::connect(&reader, &InfobarReader::readingsChanged, [&] { ++changes; });
  reader.start();
  QElapsedTimer waited;
  waited.start();
  while (waited.elapsed() < 2500) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  reader.stop();
  reader.start();
  EXPECT_EQ(calls.load(), 1);
  {
    std::lock_guard lock(mutex);
    release = true;
  }
  released.notify_all();
  waited.restart();
  while (changes == 0 && waited.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(reader.readings().serialNumber, "SLOW-SERIAL");
  EXPECT_EQ(most.load(), 1);
  reader.stop();
}

}  // namespace
}  // namespace oblanto
