// The scheduler's decision over many schedules and one slide step of the controller, each also
// shown as a fraction of a 60 Hz frame (16.7 ms).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "playback/main_play_control.h"
#include "playback/model/schedule_decision.h"
#include "support/recording_component_factory.h"
#include "support/tree_node.h"

namespace oblanto {
namespace {

using testing::RecordingComponentFactory;
using testing::TreeNode;

constexpr double kFrameSeconds = 0.0167;

// Measures the loop body's wall time per iteration as a fraction of one frame.
class FrameRatio {
 public:
  // The clock starts here, so an instance belongs directly before the loop, after all preparation.
  explicit FrameRatio(benchmark::State& state) : state_(state), start_(std::chrono::steady_clock::now()) {}
  // The result is written when the scope ends; whatever runs before that is counted. For example,
  // 1000 iterations in 3.34 s are 3.34 ms each, a frame_ratio of 0.2. The lower bound of 1 avoids
  // a division by zero when no iteration ran.
  ~FrameRatio() {
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start_;
    const double perIteration = elapsed.count() / static_cast<double>(std::max<benchmark::IterationCount>(1, state_.iterations()));
    state_.counters["frame_ratio"] = perIteration / kFrameSeconds;
  }

 private:
  benchmark::State& state_;
  std::chrono::steady_clock::time_point start_;
};

// Everything follows from the index, so each run decides over the same list.
std::vector<ScheduleType> manySchedules(std::size_t n) {
  std::vector<ScheduleType> list(n);
  for (std::size_t i = 0; i < n; ++i) {
    ScheduleType& s = list[i];
    s.id = "s" + std::to_string(i);
    s.element = "e" + std::to_string(i);
    // Only 17 priorities, 0 to 16, so a long list has many ties.
    s.priority = static_cast<long long>(i % 17);
    // Two different weekdays, three apart: i = 5 sets 5 and 1.
    s.weekdays[i % 7] = true;
    s.weekdays[(i + 3) % 7] = true;
    // Starts are spread over the first 22 hours, in milliseconds. The end comes 2 to 6 hours later
    // and wraps at midnight: i = 9 starts at 19:47:51 and ends at 01:47:51, so to can be less than
    // from.
    s.from = static_cast<int>((i * 7919) % (22 * 3600)) * 1000;
    s.to = (s.from + 2 * 3600 * 1000 + static_cast<int>(i % 5) * 3600 * 1000) % (24 * 3600 * 1000);
    if (i % 11 == 0) s.validTo = LocalDateTime{2027, 1, 1, 0, 0, 0, 0, 0};
  }
  return list;
}

void BM_ScheduleDecision10000(benchmark::State& state) {
  const auto list = manySchedules(10000);
  const TimeZone zone = *TimeZone::named("Europe/Berlin");
  TimePoint now = zone.fromLocal(LocalDateTime{2026, 12, 16, 9, 30, 0, 0, 0});
  {
    FrameRatio ratio(state);
    for (auto _ : state) {
      benchmark::DoNotOptimize(decideSchedule(list, now, zone));
      // Each pass asks about a new moment; about 1417 passes cross a whole day.
      now += std::chrono::seconds(61);
    }
  }
}
BENCHMARK(BM_ScheduleDecision10000)->Unit(benchmark::kMillisecond);

void BM_NextBoundary10000(benchmark::State& state) {
  const auto list = manySchedules(10000);
  const TimeZone zone = *TimeZone::named("Europe/Berlin");
  const TimePoint now = zone.fromLocal(LocalDateTime{2026, 12, 16, 9, 30, 0, 0, 0});
  // Decided once before the clock starts, so the loop times the boundary search alone.
  const auto winner = decideSchedule(list, now, zone);
  // Declared last and so destroyed first: freeing the list is not counted.
  FrameRatio ratio(state);
  for (auto _ : state) benchmark::DoNotOptimize(nextScheduleBoundary(list, winner, now, zone));
}
BENCHMARK(BM_NextBoundary10000)->Unit(benchmark::kMillisecond);

// One natural slide change on a program of three layers, each slide with four components.
void BM_SlideStep(benchmark::State& state) {
  const std::filesystem::path home = std::filesystem::temp_directory_path() / "oblanto-playback-bench";
  std::filesystem::create_directories(home / "content" / "g");
  // Both variables apply to the whole process and are set before the control is built, pointing it
  // to this folder.
  setenv("OBLANTO_HOME", home.c_str(), 1);
  setenv("OBLANTO_MANAGED_CONFIG", (home / "none.json").c_str(), 1);

  // The environment keeps plain pointers to timers and factory, so both are declared before the
  // control and outlive it.
  ManualPlaybackTimers timers;
  RecordingComponentFactory factory;
  PlaybackEnvironment env;
  env.timers = &timers;
  env.factory = &factory;
  env.timeZone = [] { return TimeZone::utc(); };
  env.serialNumber = [] { return std::string("BENCH"); };
  env.contentDirectory = [home] { return home / "content"; };
  // The arguments are ignored and the tree is built in memory, so no content file is decoded: 3
  // layers of 50 slides with 4 contents each, 600 in all.
  env.loadGroup = [](const std::string&, const std::filesystem::path&) -> std::shared_ptr<const PlayNode> {
    auto root = std::make_shared<TreeNode>("r", PlaylistLevel::root);
    TreeNode& program = root->add("c", PlaylistLevel::channel).add("p", PlaylistLevel::program);
    for (int layer = 0; layer < 3; ++layer) {
      TreeNode& t = program.add("t" + std::to_string(layer), PlaylistLevel::timeline);
      // The middle layer leads, and only its slides have a finite duration.
      t.setLeading(layer == 1);
      for (int s = 0; s < 50; ++s) {
        TreeNode& slide = t.add("t" + std::to_string(layer) + "s" + std::to_string(s), PlaylistLevel::slide);
        slide.setCalculated(layer == 1 ? "10" : "infinite");
        for (int c = 0; c < 4; ++c) {
          ContentRef content;
          content.id = slide.id() + "c" + std::to_string(c);
          content.kind = "image";
          slide.addContent(content);
        }
      }
    }
    return root;
  };
  MainPlayControl control(env);
  control.start();
  // The timers run only when told to. This call does the work start left due, before the clock
  // begins, as the loop needs a slide on show.
  timers.runDue();
  {
    FrameRatio ratio(state);
    for (auto _ : state) {
      // Read anew in each pass, because the step before has changed the slide.
      const SlideViewModel* shown = control.current().observableMainSlide().model();
      control.playNextSlide(shown->slide(), PlaylistLevel::program, false, false);
      // Work the step put on timers is done here, so it counts as part of the step.
      timers.runDue();
      // Keeps the factory's records from growing with the number of iterations.
      factory.clear();
    }
  }
  // Runs after the inner scope has closed, so deleting the folder is not measured.
  std::filesystem::remove_all(home);
}
BENCHMARK(BM_SlideStep)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace oblanto
