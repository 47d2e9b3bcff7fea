// A day of the player without a window: one content group with three schedules on a hand-moved
// clock. Prints the schedule and the slide that play at each change, with the trigger of each
// change. Exits non-zero when the day does not go as the schedules say.

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

#include <QPointer>

#include "base/model/date_formatter.h"
#include "core/play_log/play_log_collector.h"
#include "playback/play_log_slide_recorder.h"
#include "playback_harness.h"

using namespace oblanto;
using testing::localTime;
using testing::TreeNode;

namespace {

std::unique_ptr<TreeNode> dayGroup() {
  auto root = std::make_unique<TreeNode>("day-group", PlaylistLevel::root);
  auto program = [](TreeNode& channel, const std::string& id, int slides, const char* seconds) {
    TreeNode& p = channel.add(id, PlaylistLevel::program);
    TreeNode& t = p.add(id + "-main", PlaylistLevel::timeline);
    t.setLeading();
    for (int i = 1; i <= slides; ++i) {
      TreeNode& s = t.add(id + "-slide-" + std::to_string(i), PlaylistLevel::slide);
      s.setCalculated(seconds);
      ContentRef c;
      c.id = s.id() + "-image";
      c.name = "image";
      c.kind = "image";
      s.addContent(c);
    }
  };
  TreeNode& everyday = root->add("everyday-channel", PlaylistLevel::channel);
  program(everyday, "welcome-program", 2, "1800");
  program(everyday, "morning-program", 3, "1200");
  program(everyday, "noon-program", 2, "900");
  TreeNode& night = root->add("night-channel", PlaylistLevel::channel);
  program(night, "night-program", 2, "2700");
  return root;
}

}  // namespace

int main(int argc, char** argv) {
  // Usage: playback_headless_day [--play-logs <folder>] [<fixtures folder>]
  std::filesystem::path fixtures = std::filesystem::path(OBLANTO_FIXTURES_DIR) / "playback";
  std::optional<std::filesystem::path> playLogs;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--play-logs" && i + 1 < argc) playLogs = argv[++i];
    else fixtures = arg;
  }
  std::ifstream file(fixtures / "day_group" / "schedules.xml");
  if (!file) {
    std::fprintf(stderr, "missing fixture %s\n", (fixtures / "day_group" / "schedules.xml").c_str());
    return 2;
  }
  const std::string schedules((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());

  const TimePoint dayStart = localTime("2026-12-16 00:00:00");  // a Wednesday, Europe/Berlin
  testing::PlaybackHarness h(dayStart);
  settings::touchTimeout.set(120.0F);
  h.addGroup("day-group", dayGroup, schedules);

  // With --play-logs, every slide play also becomes a row of the day's play-log file there.
  std::unique_ptr<PlayLogCollector> collector;
  std::unique_ptr<PlayLogSlideRecorder> playLogRecorder;
  if (playLogs) {
    std::filesystem::create_directories(*playLogs / "tmpFiles");
    PlayLogCollector::Dependencies deps;
    deps.playLogsFolder = [folder = *playLogs] { return std::optional(folder); };
    deps.tmpFolder = [folder = *playLogs / "tmpFiles"] { return std::optional(folder); };
    deps.serialNumber = [] { return std::string("TESTSERIAL01"); };
    deps.playerName = [] { return std::string("headless"); };
    deps.clock = &h.timers.clock();
    deps.timeZone = testing::berlin();
    deps.runMaintenance = false;
    collector = std::make_unique<PlayLogCollector>(deps);
    playLogRecorder = std::make_unique<PlayLogSlideRecorder>(*collector);
    h.recorder.forward = playLogRecorder.get();
  }
  const DateFormatter format("yyyy-MM-dd HH:mm:ss", std::nullopt, testing::berlin());

  std::set<std::string> schedulesSeen;
  std::set<std::string> triggersSeen;
  int changes = 0;
  auto& control = h.start();
  auto print = [&](const SlideViewModel* current) {
    const Scheduler* scheduler = control.scheduler();
    const ScheduleType* running = scheduler != nullptr ? scheduler->running() : nullptr;
    const std::string schedule = running != nullptr ? running->id : "-";
    std::string path = "-";
    if (current != nullptr && current->slide() != nullptr) {
      path.clear();
      for (const PlayNode* n = current->slide(); n != nullptr; n = n->parent()) path = "/" + n->id() + path;
    }
    // The state the slide came in with; an emptied layer shows the state of the moment.
    const PlaybackState state =
        current != nullptr && current->startState() ? *current->startState() : control.current().state();
    const std::string trigger = state.trigger.description();
    std::printf("%s  schedule %-12s slide %-66s trigger \"%s\" (%s, %s)\n", format.format(h.timers.now()).c_str(),
                schedule.c_str(), path.c_str(), trigger.c_str(), std::string(toString(state.playerState)).c_str(),
                std::string(toString(state.schedulerState)).c_str());
    schedulesSeen.insert(schedule);
    triggersSeen.insert(trigger);
    ++changes;
  };
  // Printed once the change has settled and the slide is on screen.
  QObject context;
  QObject::connect(&control.current().observableMainSlide(), &SlideState::modelChanged, &context,
                   [&](SlideViewModel*, SlideViewModel* current) {
                     h.timers.post([&, model = QPointer<SlideViewModel>(current), empty = current == nullptr] {
                       if (empty || !model.isNull()) print(model.data());
                     });
                   });
  print(control.current().observableMainSlide().model());

  // Events of the day: a touch in the afternoon, the machine asleep from 03:00 to 05:00.
  h.timers.advanceTo(localTime("2026-12-16 03:00:00"));
  control.sleep();
  h.timers.advanceTo(localTime("2026-12-16 05:00:00"));
  control.wake();
  h.timers.advanceTo(localTime("2026-12-16 15:10:00"));
  control.handleSwipe(-200, 0);
  h.timers.advanceTo(localTime("2026-12-17 00:00:00"));

  std::printf("%d changes, %zu slide plays recorded\n", changes, h.recorder.plays.size());
  h.control.reset();  // the slide on screen leaves: its play is recorded too
  h.recorder.forward = nullptr;
  if (collector) {
    collector->syncToDisk();
    std::printf("play log: %zu rows in %s\n", h.recorder.plays.size(), playLogs->c_str());
  }
  const bool ok = schedulesSeen.count("sch-morning") && schedulesSeen.count("sch-noon") &&
                  schedulesSeen.count("sch-night") && triggersSeen.count("touch") &&
                  triggersSeen.count("stop_by_sleep") && triggersSeen.count("wake_up_from_sleep");
  if (!ok) std::fprintf(stderr, "the day did not follow its three schedules and events\n");
  return ok ? 0 : 1;
}
