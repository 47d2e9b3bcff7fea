/*
 * Drives a DefaultOutputWatch against PulseAudio null sink servers and records the names its
 * callback gets: when the default sink changes, when a server starts late or is replaced, and when
 * there is none. The callback and the test body share the list of names under a mutex. A test
 * waits until current() gives the first sink before it changes the default, so that the change is
 * not taken for the starting value.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/default_output_watch.h"
#include "support/polling_wait.h"
#include "support/pulse_null_sink.h"
#include "support/temp_dir.h"

namespace oblanto {
namespace {

using namespace std::chrono_literals;
using testing::NullSinkServer;
using testing::onPath;
using testing::run;
using testing::TempDir;

TEST(DefaultOutputWatch, TellsEachNewDefaultSinkByNameAndNotTheFirst) {
  if (!onPath("pulseaudio") || !onPath("pactl")) GTEST_SKIP() << "pulseaudio and pactl are not installed";
  TempDir dir;
  NullSinkServer server(dir, {}, {"oblanto_second"});
  ASSERT_TRUE(server.ready());
  std::mutex mutex;
  std::vector<std::string> heard;
  // Returns a copy made under the lock, so a check can compare it while the callback adds further
  // names.
  auto names = [&] {
    std::lock_guard lock(mutex);
    return heard;
  };
  {
    // Lives in an inner block, after the mutex and the list its callback refers to, so it ends
    // while both still exist and the test can go on without it.
    DefaultOutputWatch watch([&](const std::string& name) {
      std::lock_guard lock(mutex);
      heard.push_back(name);
    });
    ASSERT_TRUE(testing::sleepUntil([&] { return watch.current() == "oblanto_test"; }, 20s));
    run("pactl set-default-sink oblanto_second");
    // Each change is awaited before the next one, since two in quick succession could be seen as
    // one.
    ASSERT_TRUE(testing::sleepUntil([&] { return names().size() == 1; }, 20s));
    run("pactl set-default-sink oblanto_test");
    ASSERT_TRUE(testing::sleepUntil([&] { return names().size() == 2; }, 20s));
    EXPECT_EQ(names(), (std::vector<std::string>{"oblanto_second", "oblanto_test"}));
    EXPECT_EQ(watch.current(), "oblanto_test");
  }
  run("pactl set-default-sink oblanto_second");  // the watch has ended with its object
  // A late call can be noticed only by giving it time to arrive; the count must stay at 2.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(names().size(), 2u);
}

// A sound server that restarts, or that starts after the player, is watched once it is there; a
// default output that changed meanwhile is told when the watch is back.
TEST(DefaultOutputWatch, AServerThatComesBackIsWatchedAgain) {
  if (!onPath("pulseaudio") || !onPath("pactl")) GTEST_SKIP() << "pulseaudio and pactl are not installed";
  TempDir dir;
  std::mutex mutex;
  std::vector<std::string> heard;
  auto names = [&] {
    std::lock_guard lock(mutex);
    return heard;
  };
  // Nothing listens at this path when the watch starts. It has to find the later servers by
  // itself, as no second watch is made.
  testing::ScopedEnv address("PULSE_SERVER", "unix:" + (dir / "native").string());
  DefaultOutputWatch watch([&](const std::string& name) {
    std::lock_guard lock(mutex);
    heard.push_back(name);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // no server yet
  {
    NullSinkServer server(dir, {}, {"oblanto_second"});
    ASSERT_TRUE(server.ready());
    ASSERT_TRUE(testing::sleepUntil([&] { return watch.current() == "oblanto_test"; }, 20s))
        << "the late server was not found";
    run("pactl set-default-sink oblanto_second");
    ASSERT_TRUE(testing::sleepUntil([&] { return names().size() == 1; }, 20s));
  }
  // The server ends and another starts on the same address, its default the first sink again.
  NullSinkServer again(dir, {}, {"oblanto_second"});
  ASSERT_TRUE(again.ready());
  // The last name told was oblanto_second and the new server starts with oblanto_test, so this
  // name comes from the reconnection, without a pactl call.
  ASSERT_TRUE(testing::sleepUntil([&] { return names().size() == 2; }, 20s)) << "the new server's default was not told";
  run("pactl set-default-sink oblanto_second");
  // The third name shows that changes on the new server are followed, not just its default at
  // connection.
  ASSERT_TRUE(testing::sleepUntil([&] { return names().size() == 3; }, 20s)) << "the new server is not watched";
  EXPECT_EQ(names(), (std::vector<std::string>{"oblanto_second", "oblanto_test", "oblanto_second"}));
}

TEST(DefaultOutputWatch, WithoutAServerStaysQuiet) {
  TempDir dir;
  testing::ScopedEnv server("PULSE_SERVER", "unix:" + (dir / "none").string());
  // FAIL() returns from the function it stands in, which must therefore return void, as this
  // lambda does.
  DefaultOutputWatch watch([](const std::string&) { FAIL() << "no server, no change"; });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(watch.current(), "");
}

}  // namespace
}  // namespace oblanto
