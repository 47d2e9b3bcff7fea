/*
 * Drives the RandR display backend and the display helper against a real X server started for each
 * test, and reads the outcome back both through the backend and through the `xrandr` tool. The
 * server object picks a free display number and launches Xorg; the fixture then gives DUMMY1 its
 * modes, places it right of DUMMY0 and creates the backend and the helper on top. Without a usable
 * server the tests are skipped. The helper's delayed work is recorded as a list of delays and is
 * not run.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "base/model/clock.h"
#include "platform/display/edid.h"
#include "platform/display/randr_display_backend.h"
#include "support/temp_dir.h"
#include "tasks/machine/hb_display_helper.h"

namespace oblanto {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// An X server of its own with the dummy driver: sixteen virtual outputs, of which DUMMY0 shows.
class DummyXServer {
 public:
  // Failure is not reported here: `display_` stays empty, and the fixture takes that as the reason
  // to skip.
  DummyXServer() {
    if (!fs::exists("/usr/lib/xorg/modules/drivers/dummy_drv.so") || std::system("command -v Xorg >/dev/null") != 0)
      return;
    std::ofstream(dir_ / "xorg.conf")
        << "Section \"Device\"\n Identifier \"dummy\"\n Driver \"dummy\"\n VideoRam 256000\nEndSection\n"
        << "Section \"Monitor\"\n Identifier \"monitor\"\n HorizSync 5.0-1000.0\n VertRefresh 5.0-200.0\nEndSection\n"
        << "Section \"Screen\"\n Identifier \"screen\"\n Device \"dummy\"\n Monitor \"monitor\"\n DefaultDepth 24\n"
        << " SubSection \"Display\"\n  Depth 24\n  Virtual 8192 4096\n EndSubSection\nEndSection\n";
    for (int attempt = 0; attempt < 20 && display_.empty(); ++attempt) {
      // Numbers run from 300 to 899, starting at a place that depends on the process, so that
      // parallel test runs seldom meet. Process 1000 tries 700, then 707, and so on; a number
      // whose socket or lock file exists is passed over.
      const int number = 300 + (::getpid() + attempt * 7) % 600;
      if (fs::exists("/tmp/.X11-unix/X" + std::to_string(number)) ||
          fs::exists("/tmp/.X" + std::to_string(number) + "-lock"))
        continue;
      pid_ = fork();
      if (pid_ == 0) {
        const std::string display = ":" + std::to_string(number);
        const std::string config = (dir_ / "xorg.conf").string(), log = (dir_ / "xorg.log").string();
        ::freopen("/dev/null", "w", stderr);
        ::execlp("Xorg", "Xorg", display.c_str(), "-noreset", "-nolisten", "tcp", "-config", config.c_str(),
                 "-configdir", dir_.path().c_str(), "-logfile", log.c_str(), nullptr);
        // Reached only if Xorg could not be executed. `_exit` leaves without running the exit
        // handlers or flushing the stdio buffers that the child copied from the test process.
        _exit(127);
      }
      // Waits 200 times 50 ms, about ten seconds plus the time of the `xrandr` calls. The socket
      // alone isn't enough, as the server may not answer yet, so a query has to succeed as well.
      for (int i = 0; i < 200; ++i) {
        if (fs::exists("/tmp/.X11-unix/X" + std::to_string(number)) &&
            std::system(("DISPLAY=:" + std::to_string(number) + " xrandr >/dev/null 2>&1").c_str()) == 0) {
          display_ = ":" + std::to_string(number);
          break;
        }
        std::this_thread::sleep_for(50ms);
      }
    }
  }
  ~DummyXServer() {
    // The guard matters: `kill` with -1 would signal every process this user may signal. Waiting
    // for the server to end also keeps the folder with its configuration and log in place until
    // then, since `dir_` is destroyed after this body.
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& display() const { return display_; }
  int xrandr(const std::string& arguments) const {
    // `system` returns a wait status with the exit code in the second byte: exit code 1 comes back
    // as 256, and the shift makes it 1 again.
    return std::system(("DISPLAY=" + display_ + " xrandr " + arguments + " 2>/dev/null").c_str()) >> 8;
  }
  // xrandr's line of an output ("DUMMY1 connected 800x600+1920+0 0mm x 0mm").
  std::string line(const std::string& output) const {
    // The anchor and the trailing space pin the whole name; without the space, DUMMY1 would also
    // match DUMMY10 to DUMMY15.
    const std::string command = "DISPLAY=" + display_ + " xrandr | grep '^" + output + " '";
    std::string text;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
      char buffer[512];
      while (std::fgets(buffer, sizeof buffer, pipe)) text += buffer;
      ::pclose(pipe);
    }
    return text;
  }

 private:
  testing::TempDir dir_;
  pid_t pid_ = -1;
  std::string display_;
};

class RandrDisplays : public ::testing::Test {
 protected:
  void SetUp() override {
    if (x_.display().empty()) GTEST_SKIP() << "no Xorg with the dummy driver";
    ::setenv("DISPLAY", x_.display().c_str(), 1);
    // These three modes are the ones the resolution count in the first test relies on.
    for (const char* m : {"1920x1080", "1024x768", "800x600"})
      ASSERT_EQ(x_.xrandr(std::string("--addmode DUMMY1 ") + m), 0);
    ASSERT_EQ(x_.xrandr("--output DUMMY0 --mode 1920x1080 --pos 0x0 --output DUMMY1 --mode 1024x768 --right-of DUMMY0"),
              0);
    // Created after DISPLAY is set and the outputs are laid out, as it is given no display name of
    // its own.
    backend_ = std::make_unique<RandrDisplayBackend>();
    // The scheduling callback notes the delay and drops the function, so a test can check a
    // planned shutdown without waiting for it.
    helper_ = std::make_unique<HBDisplayHelper>(HBDisplayHelper::Environment{
        *backend_,
        clock_,
        dir_ / "ScreenArrangement.plist",
        [this](std::chrono::milliseconds after, std::function<void()>) { scheduled_.push_back(after); },
        nullptr,
        {}});
  }
  // Display ids are looked up by connector name; 0 means that no online display has it.
  DisplayId output(const std::string& name) {
    for (DisplayId id : backend_->onlineDisplays())
      if (backend_->connector(id) == name) return id;
    return 0;
  }

  // The order of these members counts: they are destroyed from the bottom up, so the helper goes
  // before the backend and clock it refers to, and the server goes last.
  DummyXServer x_;
  testing::TempDir dir_;
  ManualClock clock_{SystemClock::shared().now()};
  std::unique_ptr<RandrDisplayBackend> backend_;
  std::unique_ptr<HBDisplayHelper> helper_;
  std::vector<std::chrono::milliseconds> scheduled_;
};

TEST_F(RandrDisplays, OutputsAreDisplaysWithTheirModesAndFrames) {
  // Of the server's sixteen outputs only the two that were given a mode count as online.
  ASSERT_EQ(backend_->onlineDisplays().size(), 2u);
  const DisplayId zero = output("DUMMY0"), one = output("DUMMY1");
  ASSERT_NE(one, 0u);
  EXPECT_EQ(backend_->mainDisplay(), zero);
  const auto mode = backend_->currentMode(one);
  ASSERT_TRUE(mode);
  EXPECT_EQ(mode->width, 1024);
  EXPECT_EQ(mode->height, 768);
  // The dot clock over the line and frame totals: the first 1024x768 mode the server lists, 85 Hz.
  EXPECT_NEAR(mode->refreshRate, 85.0, 0.1);
  const auto frame = backend_->frame(one);
  ASSERT_TRUE(frame);
  // DUMMY1 starts where the 1920 pixels of DUMMY0 end.
  EXPECT_EQ(frame->x, 1920);
  EXPECT_EQ(backend_->mirrorsDisplay(one), 0u);
  EXPECT_EQ(helper_->uuidOf(one), displayUuid("", "DUMMY1"));
  EXPECT_EQ(helper_->getDisplayIdentifier(one), "0#DUMMY1#");
  const auto description = helper_->getDisplayDescription(one, "display_1_");
  EXPECT_EQ(description["display_1_width"], "1024");
  EXPECT_EQ(description["display_1_mainscreen"], 0);
  EXPECT_EQ(description["display_1_available_resolutions"].size(), 3u);

  ASSERT_EQ(x_.xrandr("--output DUMMY1 --mode 1920x1080 --same-as DUMMY0"), 0);
  // Mirroring has a direction: the second output names the main one as its source, while the main
  // one names none and is still part of the set.
  EXPECT_EQ(backend_->mirrorsDisplay(one), zero);
  EXPECT_EQ(backend_->mirrorsDisplay(zero), 0u);
  EXPECT_TRUE(backend_->inMirrorSet(zero));
}

TEST_F(RandrDisplays, TheDisplayTasksSettingsChangeTheSecondOutputsMode) {
  const DisplayId one = output("DUMMY1");
  const nlohmann::json settings = {{"display_1_id", helper_->uuidOf(one)},
                                   {"display_1_width", "800"},
                                   {"display_1_height", "600"},
                                   {"display_1_refreshrate", "60"}};
  // The keys carry the prefix `display_1`, and the second argument maps that prefix to the
  // display's UUID.
  helper_->changeDisplaySettings(settings, {{"display_1", helper_->uuidOf(one)}});
  // Only the mode changes; the output keeps its position at 1920.
  EXPECT_NE(x_.line("DUMMY1").find(" 800x600+1920+0"), std::string::npos) << x_.line("DUMMY1");
  // The dummy driver turns nothing: the display's own refusal.
  try {
    helper_->changeDisplaySettings({{"display_1_rotation", "90"}}, {{"display_1", helper_->uuidOf(one)}});
    FAIL();
  } catch (const HBDisplayHelper::Error& error) {
    EXPECT_EQ(std::string(error.what()),
              "\nThe display does not support changing orientation: DUMMY1 [ID: " + std::to_string(one) + "]");
  }
}

TEST_F(RandrDisplays, AnOutputMovedAwayIsPutBackByTheSavedArrangement) {
  helper_->saveArrangement();
  ASSERT_EQ(x_.xrandr("--output DUMMY1 --mode 800x600 --pos 0x1080"), 0);
  // Makes sure that the output really moved, as the checks after loading would otherwise pass
  // without anything having been restored.
  ASSERT_NE(x_.line("DUMMY1").find(" 800x600+0+1080"), std::string::npos);
  helper_->loadArrangement();
  // Both mode and position return: 800x600 at 0,1080 becomes 1024x768 at 1920,0 again.
  EXPECT_NE(x_.line("DUMMY1").find(" 1024x768+1920+0"), std::string::npos) << x_.line("DUMMY1");
  EXPECT_NE(x_.line("DUMMY0").find(" 1920x1080+0+0"), std::string::npos) << x_.line("DUMMY0");
  // With every saved display present, no shutdown is planned.
  EXPECT_TRUE(scheduled_.empty());

  // With the output switched off a display is missing: the shutdown waits two minutes.
  ASSERT_EQ(x_.xrandr("--output DUMMY1 --off"), 0);
  helper_->loadArrangement();
  ASSERT_EQ(scheduled_.size(), 1u);
  EXPECT_EQ(scheduled_[0], 120s);
}

}  // namespace
}  // namespace oblanto
