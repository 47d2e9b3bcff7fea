/*
 * Checks how order files of content groups become schedulers, using real files under a temporary
 * home folder and a clock set to one Monday morning. A test first lays out orders.xml files and a
 * displaygroups.json, then builds AdSchedulers from the fixture's environment and calls load(),
 * which is what reads the files. The outcome is read back through find(), positions(), data() and
 * planLines(). Where log lines are counted, the LogLines is made before load() so that it sees the
 * lines of that load.
 */
#include "ads/ad_schedulers.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "base/settings/settings.h"
#include "playback/playback_timers.h"
#include "support/log_lines.h"
#include "support/temp_dir.h"

namespace oblanto {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

// 2025-03-10 (a Monday) 08:00 UTC.
const TimePoint kMondayMorning{seconds(1741564800 + 8 * 3600)};

// Makes the parent folders first, because an ofstream creates the file but not its folders. An
// existing file is replaced, which the display group cases rely on.
void write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// A fixture that cannot be opened comes back as an empty text, so a wrong name shows up as a group
// without a scheduler rather than as an error here.
std::string fixture(const std::string& name) {
  std::ifstream in(fs::path(OBLANTO_FIXTURES_DIR) / "ads" / name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A position that plays many times a day counts once in the set. The id kImageFillId is taken out
// of the result.
std::set<std::string> playedIds(const AdScheduler& scheduler) {
  std::set<std::string> ids;
  for (const auto& e : scheduler.data()) ids.insert(e.position->id);
  ids.erase(kImageFillId);
  return ids;
}

// Each test gets an instance of its own, so files, clock and home folder are not shared between
// tests.
class AdSchedulersTest : public ::testing::Test {
 protected:
  // The heartbeat has stored no display groups: the player groups' bookings count.
  AdSchedulersTest() : home_("OBLANTO_HOME", home.path().string()), timers(kMondayMorning) {
    // The file has to exist even when it lists nothing: in the "missing" case further down, the
    // booking of the player group is not accepted either.
    write(displayGroups(), "[]");
  }

  // The functions capture the fixture and the timers go in as a pointer, so an AdSchedulers made
  // from this must end before the fixture does. Its offMainThread is left as it is by default, and
  // with that the results are there as soon as load() returns.
  AdSchedulers::Environment environment(std::function<std::vector<std::string>()> playerGroups) {
    AdSchedulers::Environment env;
    env.scheduler.timers = &timers;
    env.scheduler.timeZone = [] { return TimeZone::utc(); };
    env.scheduler.displayGroupsFile = [this] { return std::optional(displayGroups()); };
    env.scheduler.playerGroups = std::move(playerGroups);
    env.scheduler.preloading = [] { return false; };
    env.scheduler.advancedLogging = [] { return false; };
    env.contentRoot = [this] { return std::optional(root()); };
    return env;
  }
  fs::path root() const { return home / "content"; }
  fs::path displayGroups() const { return home / "settings" / "adscheduler" / "displaygroups.json"; }
  // The folder's name is the name that find() takes later.
  void group(const std::string& name, const std::string& orders) {
    write(root() / name / "adscheduler" / "orders.xml", orders);
  }

  // Declared before home_, whose constructor reads this folder's path: members are made in the
  // order of their declaration and destroyed in the reverse one.
  testing::TempDir home;
  testing::ScopedEnv home_;
  ManualPlaybackTimers timers;
};

std::vector<std::string> lobby() { return {"pg-lobby"}; }

TEST_F(AdSchedulersTest, EachUsableOrderFileMakesASchedulerAndWhatCannotBeUsedIsLogged) {
  struct Case {
    std::string group;            // "g-" + the fixture's stem, or made below
    bool scheduler;               // a scheduler plans the group
    std::string log;              // a line the case logs
    std::set<std::string> plays;  // some of the positions the day plays
    std::set<std::string> never;  // positions it never plays
  };
  // An empty log text means that the case makes no claim about the log, not that nothing may be
  // logged.
  const std::vector<Case> cases = {
      {"g-bad_timeslot", true, "ADSCHEDULER could not calculate date for Late", {"op-good", "op-fill"}, {"op-late"}},
      {"g-broadcast", true, "", {"op-bakery", "op-cars", "op-news"}, {"op-travel"}},
      {"g-deep", true, "", {"op-good"}, {}},
      {"g-ends_before_start",
       true,
       "order position op-backwards ends before it starts: dropped",
       {"op-good"},
       {"op-backwards"}},
      {"g-entities", true, "", {"op-good"}, {}},
      {"g-fixed_schedule_seconds",
       true,
       "fixed schedule of playergroup pg-lobby is dated before 2000",
       {"op-good"},
       {}},
      {"g-group_values",
       true,
       "playergroup pg-lobby has a loopDuration that cannot be planned: dropped",
       {"op-good"},
       {}},
      {"g-huge", false, "reading order.xml for contentgroup: g-huge failed with error:", {}, {}},
      {"g-no_id", true, "", {"op-good"}, {}},
      {"g-none", false, "", {}, {}},
      {"g-not_xml", false, "reading order.xml for contentgroup: g-not_xml failed with error:", {}, {}},
      {"g-outside_media",
       true,
       "order position op-passwd names media that is not a file name: dropped",
       {"op-good"},
       {"op-passwd"}},
      {"g-unknown_algorithm", false, "unknown adscheduler algorithm: roundRobin", {}, {}},
  };
  for (const char* stem : {"bad_timeslot", "broadcast", "ends_before_start", "entities", "fixed_schedule_seconds",
                           "group_values", "no_id", "not_xml", "outside_media", "unknown_algorithm"})
    group(std::string("g-") + stem, fixture(std::string(stem) + ".xml"));
  // 100,000 nested elements the decoder never reads, and a file of 20 MB.
  std::string nested;
  // All opening tags come before the first closing one, so the elements nest 100,000 deep instead
  // of standing side by side. The text is only 700,000 bytes long, so g-deep tests depth and
  // g-huge tests size.
  for (int i = 0; i < 100000; ++i) nested += "<n>";
  for (int i = 0; i < 100000; ++i) nested += "</n>";
  std::string deep = fixture("no_id.xml");
  // Goes in just before the end tag, which keeps the file well formed and the orders ahead of it
  // unchanged. Without that tag in the fixture, insert() would throw.
  deep.insert(deep.find("</orders>"), "<extra>" + nested + "</extra>");
  group("g-deep", deep);
  std::string huge = fixture("broadcast.xml");
  // The padding is an XML comment, so the orders equal those of g-broadcast, which does get a
  // scheduler. Size is the one difference that can make this group fail.
  huge.insert(huge.find("</orders>"), "<!--" + std::string(20 * 1024 * 1024, 'x') + "-->");
  group("g-huge", huge);
  fs::create_directories(root() / "g-none" / "media");
  write(displayGroups(), "[]");

  testing::LogLines log;
  AdSchedulers schedulers(environment(lobby));
  schedulers.load();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.group);
    const AdScheduler* scheduler = schedulers.find(c.group);
    ASSERT_EQ(scheduler != nullptr, c.scheduler);
    // At least one and not exactly one, because groups share the log of a single load: the
    // loopDuration line, for example, comes twice in all.
    if (!c.log.empty()) {
      EXPECT_GE(log.count(c.log), 1) << log.text();
    }
    if (!scheduler) continue;
    const auto played = playedIds(*scheduler);
    for (const auto& id : c.plays) EXPECT_TRUE(played.count(id)) << id;
    for (const auto& id : c.never) EXPECT_FALSE(played.count(id)) << id;
  }
  // The schedulers come in the groups' name order; the debug route's number 0 is the first.
  std::vector<std::string> names;
  for (const auto& [name, scheduler] : schedulers.schedulers()) names.push_back(name);
  EXPECT_EQ(names,
            (std::vector<std::string>{"g-bad_timeslot", "g-broadcast", "g-deep", "g-ends_before_start", "g-entities",
                                      "g-fixed_schedule_seconds", "g-group_values", "g-no_id", "g-outside_media"}));
  EXPECT_EQ(log.count("playergroup pg-lobby has a loopDuration that cannot be planned: dropped"), 2);
  // Entities stay as written; no file was read into a text.
  const auto& entities = schedulers.find("g-entities")->positions();
  ASSERT_EQ(entities.size(), 1u);
  EXPECT_EQ(entities[0]->mediaName, "&lol2;");
  EXPECT_EQ(entities[0]->campaignName, "&passwd;");
  // A plan has one line for each entry of data(). Number 0 is g-bad_timeslot, the first by name.
  EXPECT_EQ(schedulers.planLines(0, false).size(), schedulers.find("g-bad_timeslot")->data().size());
  // Nine schedulers take the numbers 0 to 8. A number past them gives the first one's plan instead
  // of an empty one.
  EXPECT_EQ(schedulers.planLines(99, false), schedulers.planLines(0, false));
  EXPECT_EQ(schedulers.planLines(1, true).size(), schedulers.find("g-broadcast")->singleLoop()->size());
}

TEST_F(AdSchedulersTest, NoOrderFileNoSchedulerAndAnEmptyPlan) {
  fs::create_directories(root() / "g-plain" / "media");
  testing::LogLines log;
  AdSchedulers schedulers(environment(lobby));
  schedulers.load();
  EXPECT_TRUE(schedulers.schedulers().empty());
  EXPECT_TRUE(schedulers.planLines(0, false).empty());
  // A content group without orders is an ordinary case and leaves no line in the log.
  EXPECT_EQ(log.count("adscheduler"), 0) << log.text();
}

// The ad tag of broadcast.xml is booked by the display group "dg-east" alone; the other positions
// by the player group "pg-lobby". Without a file that reads as JSON the player takes part in no
// order; JSON that is no list of texts holds no display groups.
TEST_F(AdSchedulersTest, TheDisplayGroupsFileAddsItsBookingsAndAnUnusableOneAddsNone) {
  struct Case {
    const char* name;
    std::optional<std::string> file;
    bool playerGroupBookings;
    bool adTag;
    std::string log;
  };
  // One text in a list, so it is valid JSON of the right shape and can be refused for its size
  // alone. It then counts like a missing file, not like an empty list.
  const std::string tooLarge = "[\"" + std::string(10 * 1024 * 1024, 'g') + "\"]";
  const Case cases[] = {
      {"missing", std::nullopt, false, false, ""},
      {"no display group", "[]", true, false, ""},
      {"the display group", R"(["dg-west", "dg-east"])", true, true, ""},
      {"an object", R"({"dg-east": true})", true, false,
       "displaygroups.json holds no display groups: it is not a list of texts"},
      {"numbers", "[1, 2]", true, false, "displaygroups.json holds no display groups: it is not a list of texts"},
      {"not JSON", "[\"dg-east\"", false, false, "displaygroups.json holds no display groups: it is not JSON"},
      {"10 MB", tooLarge, false, false, "displaygroups.json holds no display groups: it is larger than 1 MiB"},
  };
  group("g-lobby", fixture("broadcast.xml"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Takes away what the fixture's constructor or the case before has written, so the "missing"
    // case really has no file.
    fs::remove(displayGroups());
    if (c.file) write(displayGroups(), *c.file);
    testing::LogLines log;
    AdSchedulers schedulers(environment(lobby));
    schedulers.load();
    const AdScheduler* scheduler = schedulers.find("g-lobby");
    ASSERT_NE(scheduler, nullptr);
    std::set<std::string> accepted;
    for (const auto& p : scheduler->positions()) accepted.insert(p->id);
    EXPECT_EQ(accepted.count("op-bakery") == 1, c.playerGroupBookings);
    EXPECT_EQ(accepted.count("op-travel") == 1, c.adTag);
    if (accepted.empty()) {
      EXPECT_EQ(log.count("no valid positions found for adscheduler"), 1) << log.text();
    }
    if (!c.log.empty()) {
      EXPECT_EQ(log.count(c.log), 1) << log.text();
    }
  }
}

TEST_F(AdSchedulersTest, PlayerGroupsThatAreNoListAreNoGroups) {
  group("g-lobby", fixture("broadcast.xml"));
  // Writes a plain text under the setting's key, past the typed setting, which takes a list as
  // further down.
  settings::SettingsFile::standard()->set(settings::playerGroups.key(), "pg-lobby");
  testing::LogLines log;
  AdSchedulers schedulers(environment(nullptr));  // the setting
  schedulers.load();
  ASSERT_NE(schedulers.find("g-lobby"), nullptr);
  EXPECT_TRUE(schedulers.find("g-lobby")->positions().empty());
  EXPECT_EQ(log.count("the setting playerGroups is not a list of texts: no player groups"), 1) << log.text();
  EXPECT_EQ(log.count("no valid positions found for adscheduler"), 1);
  settings::playerGroups.set({"pg-lobby"});
  // The same object loads again and picks up the corrected setting: the groups are asked for on
  // each load and not kept from the first.
  schedulers.load();
  EXPECT_FALSE(schedulers.find("g-lobby")->positions().empty());
  EXPECT_FALSE(schedulers.find("g-lobby")->data().empty());
}

TEST_F(AdSchedulersTest, AReloadCancelsAndDropsTheOldSchedulersFirst) {
  group("g-lobby", fixture("broadcast.xml"));
  AdSchedulers::Environment env = environment(lobby);
  // Holds the reading of files back until the test runs it, which makes the time between load()
  // and its answer observable. Declared before the schedulers, whose environment refers to it.
  std::vector<std::pair<std::function<void()>, std::function<void()>>> queued;
  env.scheduler.offMainThread = [&](std::function<void()> work, std::function<void()> done) {
    queued.emplace_back(std::move(work), std::move(done));
  };
  AdSchedulers schedulers(env);
  auto runQueued = [&] {
    while (!queued.empty()) {
      // The job leaves the queue before it runs, because running it may queue another one, and
      // that could move the vector's elements.
      auto job = std::move(queued.front());
      queued.erase(queued.begin());
      job.first();
      job.second();
    }
  };
  schedulers.load();
  runQueued();
  ASSERT_NE(schedulers.find("g-lobby"), nullptr);
  EXPECT_FALSE(schedulers.find("g-lobby")->data().empty());
  // Two loads while the files are read: the first one's answer is dropped.
  schedulers.load();
  // The old schedulers are gone as soon as load() returns, while the new files still wait to be
  // read.
  EXPECT_TRUE(schedulers.schedulers().empty());
  schedulers.load();
  runQueued();
  // Both queued jobs have run by now, yet the group has one scheduler.
  ASSERT_EQ(schedulers.schedulers().size(), 1u);
  EXPECT_FALSE(schedulers.find("g-lobby")->data().empty());
}

}  // namespace
}  // namespace oblanto
