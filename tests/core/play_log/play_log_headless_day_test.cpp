// The headless player over a simulated day, with the play-log collector behind its slide plays:
// one row per play in the day's file with the columns of the play, read back by Python's csv
// module, and an archive of the folder that passes `unzip -t`.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/play_log/play_log_collector.h"
#include "core/play_log/run_command.h"
#include "playback/play_log_slide_recorder.h"
#include "playback/playback_harness.h"

namespace oblanto {
namespace {

namespace fs = std::filesystem;
using testing::localTime;
using testing::TreeNode;

// Builds the tree from root through channel, program and timeline down to slide. The names contain
// a separator, angle brackets, quotes and a line break on purpose, to follow them into the CSV.
std::unique_ptr<TreeNode> dayGroup() {
  auto root = std::make_unique<TreeNode>("day-group", PlaylistLevel::root);
  root->setName("Day; Group <main>");
  // The seconds come as text because they are used twice: as the calculated value and, parsed, as
  // the planned duration that the log shows with two decimals.
  auto program = [](TreeNode& channel, const std::string& id, int slides, const char* seconds) {
    TreeNode& p = channel.add(id, PlaylistLevel::program);
    p.setName("Program " + id);
    TreeNode& t = p.add(id + "-main", PlaylistLevel::timeline);
    t.setLeading();
    for (int i = 1; i <= slides; ++i) {
      TreeNode& s = t.add(id + "-slide-" + std::to_string(i), PlaylistLevel::slide);
      s.setName("Slide \"" + std::to_string(i) + "\"\n");
      s.setCalculated(seconds);
      s.setPlannedDuration(std::stod(seconds));
      // Only the first slide of a program gets a reference, so the test can tell filled Reference
      // ID cells from empty ones.
      if (i == 1) s.setCustomerRef("CUST-" + id);
      ContentRef c;
      c.id = s.id() + "-image";
      c.name = "image";
      c.kind = "image";
      s.addContent(c);
    }
  };
  TreeNode& everyday = root->add("everyday-channel", PlaylistLevel::channel);
  everyday.setName("Everyday");
  program(everyday, "welcome-program", 2, "1800");
  program(everyday, "morning-program", 3, "1200");
  program(everyday, "noon-program", 2, "900");
  TreeNode& night = root->add("night-channel", PlaylistLevel::channel);
  night.setName("Night");
  program(night, "night-program", 2, "2700");
  return root;
}

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

TEST(PlayLogHeadlessDay, EverySlidePlayOfTheDayIsOneRow) {
  std::ifstream file(fs::path(OBLANTO_FIXTURES_DIR) / "playback" / "day_group" / "schedules.xml");
  ASSERT_TRUE(file);
  const std::string schedules((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());

  testing::PlaybackHarness h(localTime("2026-12-16 00:00:00"));
  h.addGroup("day-group", dayGroup, schedules);
  const fs::path logs = h.home_.path() / "playLogs";
  const fs::path tmp = h.home_.path() / "tmpFiles";
  PlayLogCollector::Dependencies deps;
  deps.playLogsFolder = [&] { fs::create_directories(logs); return std::optional(logs); };
  deps.tmpFolder = [&] { fs::create_directories(tmp); return std::optional(tmp); };
  deps.serialNumber = [] { return std::string("TESTSERIAL01"); };
  deps.playerName = [] { return std::string("Headless"); };
  // The collector shares the player's simulated clock; with another one, durations and the day in
  // the file name would not match the plays.
  deps.clock = &h.timers.clock();
  deps.timeZone = testing::berlin();
  deps.runMaintenance = false;
  PlayLogCollector collector(deps);
  PlayLogSlideRecorder playLog(collector);
  // The harness recorder keeps its own list of plays and passes each one on, so the rows can be
  // compared with that list.
  h.recorder.forward = &playLog;

  h.start();
  h.timers.advanceTo(localTime("2026-12-16 03:00:00"));
  // Two hours of sleep from 03:00, whose end must show up as the wake_up_from_sleep trigger.
  h.control->sleep();
  h.timers.advanceTo(localTime("2026-12-16 05:00:00"));
  h.control->wake();
  h.timers.advanceTo(localTime("2026-12-16 15:10:00"));
  // The swipe supplies the touch trigger that is looked for at the end.
  h.control->handleSwipe(-200, 0);
  h.timers.advanceTo(localTime("2026-12-16 23:59:00"));
  // playLog is declared after h and so destroyed before it; the harness must not keep a pointer to
  // it. No later play reaches the file either.
  h.recorder.forward = nullptr;

  const auto& plays = h.recorder.plays;
  // Keeps a day on which the player hardly ran from passing.
  ASSERT_GT(plays.size(), 20u);
  const fs::path day = logs / "TESTSERIAL01-2026-12-16_playLog.csv";
  const auto read = oblanto::testing::runCommand(oblanto::testing::python3() + " " +
                                                  quoted(fs::path(OBLANTO_SOURCE_DIR) / "tests/core/play_log/csv_to_json.py") +
                                                  " " + quoted(day));
  ASSERT_EQ(read.exitCode, 0);
  const auto rows = nlohmann::json::parse(read.output)[day.string()]["rows"];
  // One row per play plus the header; a lost or doubled row stops the test before the plays are
  // compared by position.
  ASSERT_EQ(rows.size(), plays.size() + 1);
  std::set<std::string> triggers;
  for (size_t i = 0; i < plays.size(); ++i) {
    SCOPED_TRACE(i);
    const auto& row = rows[i + 1];
    ASSERT_EQ(row.size(), 19u);
    EXPECT_EQ(row[0], "TESTSERIAL01");
    EXPECT_EQ(row[4], "Day; Group main");  // the filtered name keeps ";" and loses "<", ">"
    EXPECT_EQ(row[5], "day-group");
    EXPECT_EQ(row[11], plays[i].slide);
    // The slide names end in a line break, which is gone by the time the name is logged.
    EXPECT_EQ(row[10].get<std::string>().find('\n'), std::string::npos);
    EXPECT_EQ(row[16], plays[i].trigger);
    EXPECT_EQ(row[17], std::string(playLogText(plays[i].schedulerState)));
    EXPECT_EQ(row[18], "Slide");
    // Calculated from the recorder's own start and end, with the same rounding as the log.
    EXPECT_EQ(row[13], formatSeconds(std::chrono::duration<double>(plays[i].end - plays[i].start).count()));
    const std::string planned = row[12];
    // The four planned durations given in dayGroup(), as they look with two decimals.
    EXPECT_TRUE(planned == "1800.00" || planned == "1200.00" || planned == "900.00" || planned == "2700.00") << planned;
    const bool first = plays[i].slide.ends_with("-slide-1");
    // The reference set on each first slide arrives in column 14, and the other slides leave it
    // empty.
    EXPECT_EQ(row[14].get<std::string>().empty(), !first);
    triggers.insert(row[16].get<std::string>());
  }
  // Shows that the swipe and the wake-up really led to plays; the comparison by row would pass
  // without them.
  EXPECT_TRUE(triggers.count("touch"));
  EXPECT_TRUE(triggers.count("wake_up_from_sleep"));

  const fs::path archive = collector.zipPlayLogs();
  EXPECT_EQ(oblanto::testing::runCommand("unzip -tq " + quoted(archive) + " >/dev/null 2>&1; echo $?").output, "0\n");
}

}  // namespace
}  // namespace oblanto
