// The day plans of both algorithms as the orders grow (run in the release preset):
//   BM_AutoDistributedDay/N            N orders of 5 s with two plays each in two-hour slots spread
//                                      over the day, and 50 fillers: the orders in an ordered set;
//   BM_AutoDistributedDayByResorting/N the same days through the list sorted anew every step;
//   BM_BroadcastDay/N                  N orders of 5 s once a 15-minute loop, 06:00 to 22:00;
//   BM_TimerLatenessWhilePlanning      a 10 ms timer on the main thread while the scheduler plans
//                                      the 5,000-order day off it: lateness_p99_ms.
// Each prints the digest of its plans and whether it changed between repetitions, and at the end
// the growth ratios of the plans' CPU times against their targets: t(5000)/t(1000) <= 6 for
// auto-distributed days (5 is linear), t(150)/t(25) <= 7.2 for broadcast days (6 is linear).

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ads/ad_scheduler.h"
#include "ads/model/auto_distributed_day.h"
#include "ads/model/broadcast_day.h"
#include "core/main_thread.h"
#include "playback/playback_timers.h"
#include "support/generated_orders.h"

namespace {

using namespace oblanto;
using std::chrono::seconds;

const CalendarDay kMonday{2025, 3, 10};
const ManualClock kClock{TimePoint{seconds(1741564800)}};

PlanRequest requestFor(std::shared_ptr<const OrderPositions> orders) {
  PlanRequest r;
  r.groups = PlayerGroups{{}, {"pg"}};
  r.positions = acceptPositions(*orders, r.groups, [](OrderPosition&) { return true; });
  r.orders = std::move(orders);
  r.day = kMonday;
  r.zone = TimeZone::utc();
  r.clock = &kClock;
  return r;
}

// The CPU time of the calling thread: a plan is built on one thread, and on a shared machine the
// wall clock also counts the others' work.
double threadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Mean CPU seconds of one plan and the digests seen, by benchmark and size.
struct Record {
  double seconds = 0;
  std::set<std::string> digests;
};
std::map<std::string, std::map<long, Record>>& records() {
  static std::map<std::string, std::map<long, Record>> all;
  return all;
}

template <typename Plan>
void planDays(benchmark::State& state, const std::string& name, const PlanRequest& request, Plan plan) {
  double spent = 0;
  std::size_t elements = 0;
  Record& record = records()[name][state.range(0)];
  for (auto _ : state) {
    const double start = threadCpuSeconds();
    DayPlan day = plan(request);
    spent += threadCpuSeconds() - start;
    state.PauseTiming();
    elements = day.elements.size();
    record.digests.insert(planDigest(planLines(day.elements, request.zone)));
    state.ResumeTiming();
  }
  record.seconds = spent / static_cast<double>(state.iterations());
  state.counters["elements"] = static_cast<double>(elements);
  state.counters["plan_cpu_ms"] = record.seconds * 1000.0;
  state.SetComplexityN(state.range(0));
}

const PlanRequest& autoRequest(long orders) {
  static std::map<long, PlanRequest> made;
  auto it = made.find(orders);
  if (it == made.end())
    it = made.emplace(orders, requestFor(testing::decodedOrders(testing::spreadDay(static_cast<int>(orders), 50),
                                                                TimeZone::utc())))
             .first;
  return it->second;
}

const PlanRequest& loopRequest(long orders) {
  static std::map<long, PlanRequest> made;
  auto it = made.find(orders);
  if (it == made.end())
    it = made.emplace(orders,
                      requestFor(testing::decodedText(
                          testing::broadcastFileText(testing::loopDay(static_cast<int>(orders))), TimeZone::utc())))
             .first;
  return it->second;
}

void BM_AutoDistributedDay(benchmark::State& state) {
  planDays(state, "auto", autoRequest(state.range(0)), planAutoDistributedDay);
}
BENCHMARK(BM_AutoDistributedDay)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_AutoDistributedDayByResorting(benchmark::State& state) {
  planDays(state, "resorting", autoRequest(state.range(0)), planAutoDistributedDayByResorting);
}
BENCHMARK(BM_AutoDistributedDayByResorting)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(5000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

void BM_BroadcastDay(benchmark::State& state) {
  planDays(state, "broadcast", loopRequest(state.range(0)), planBroadcastDay);
}
BENCHMARK(BM_BroadcastDay)->Arg(25)->Arg(50)->Arg(100)->Arg(150)->Unit(benchmark::kMillisecond)->Complexity();

// How late a 10 ms timer on the main thread fires, in ms, while `busy` runs until it says done.
template <typename Busy>
std::vector<double> timerLateness(QCoreApplication& app, Busy busy) {
  std::vector<double> lateness;
  QElapsedTimer clock;
  QTimer tick;
  tick.setTimerType(Qt::PreciseTimer);
  tick.setInterval(10);
  qint64 expected = 10'000'000;
  bool finished = false;
  QObject::connect(&tick, &QTimer::timeout, [&] {
    const qint64 now = clock.nsecsElapsed();
    lateness.push_back(static_cast<double>(std::max<qint64>(0, now - expected)) / 1e6);
    expected = now + 10'000'000;
    if (finished) app.quit();
  });
  QTimer limit;
  limit.setSingleShot(true);
  QObject::connect(&limit, &QTimer::timeout, &app, &QCoreApplication::quit);
  limit.start(120'000);
  clock.start();
  tick.start();
  busy([&] { finished = true; });
  app.exec();
  return lateness;
}

double quantile(std::vector<double> values, double q) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<std::size_t>(q * static_cast<double>(values.size())))];
}

// The scheduler plans the 5,000-order day off the main thread, as the player does, while a timer
// of 10 ms on the main thread notes how late it fires; the same timer over the same time without
// planning is the machine's own lateness.
void BM_TimerLatenessWhilePlanning(benchmark::State& state) {
  static int argc = 1;
  static char name[] = "day_plan_bench";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  // Booked around today, whenever the benchmark runs.
  auto items = testing::spreadDay(5000, 50);
  for (auto& item : items) {
    item.dateFrom = 946684800;  // 2000-01-01
    item.dateTo = 4102444800;   // 2100-01-01
  }
  const auto orders = testing::decodedOrders(items, TimeZone::utc());
  std::vector<double> planning;
  std::vector<double> idle;
  for (auto _ : state) {
    QtPlaybackTimers timers;
    AdScheduler::Environment env;
    env.timers = &timers;
    env.offMainThread = [](std::function<void()> work, std::function<void()> done) {
      runOffMainThread(std::move(work), std::move(done), QCoreApplication::instance());
    };
    env.timeZone = [] { return TimeZone::utc(); };
    env.displayGroupsFile = [] { return std::nullopt; };
    env.playerGroups = [] { return std::vector<std::string>{"pg"}; };
    env.preloading = [] { return true; };
    env.advancedLogging = [] { return false; };
    AdScheduler scheduler("bench", orders, AdAlgorithm::autoDistributed, std::move(env));
    QElapsedTimer took;
    took.start();
    auto planned = timerLateness(app, [&](auto done) {
      scheduler.setListener({[&, done] {
                               if (!scheduler.data().empty()) done();
                             },
                             {}});
      scheduler.start();
    });
    const qint64 spent = took.elapsed();
    if (scheduler.data().empty()) state.SkipWithError("the day was not planned within 120 s");
    scheduler.cancel();
    planning.insert(planning.end(), planned.begin(), planned.end());
    auto quiet = timerLateness(app, [&](auto done) { QTimer::singleShot(spent, done); });
    idle.insert(idle.end(), quiet.begin(), quiet.end());
  }
  state.counters["ticks"] = static_cast<double>(planning.size());
  state.counters["lateness_p50_ms"] = quantile(planning, 0.50);
  state.counters["lateness_p99_ms"] = quantile(planning, 0.99);
  state.counters["idle_lateness_p99_ms"] = quantile(idle, 0.99);
  records()["lateness"][0].seconds = quantile(planning, 0.99) / 1000.0;
  records()["lateness"][1].seconds = quantile(idle, 0.99) / 1000.0;
}
BENCHMARK(BM_TimerLatenessWhilePlanning)->Iterations(10)->Unit(benchmark::kSecond);

void summary() {
  auto& all = records();
  auto ratio = [&](const char* name, long big, long small) {
    const auto& r = all[name];
    if (!r.count(big) || !r.count(small) || r.at(small).seconds <= 0) return -1.0;
    return r.at(big).seconds / r.at(small).seconds;
  };
  for (const auto& [name, sizes] : all) {
    if (std::string(name) == "lateness") continue;
    for (const auto& [size, record] : sizes)
      std::printf("digest %s/%ld %s%s\n", name.c_str(), size,
                  record.digests.empty() ? "-" : record.digests.begin()->c_str(),
                  record.digests.size() > 1 ? " CHANGED between repetitions" : " (the same on every plan)");
  }
  const double autoRatio = ratio("auto", 5000, 1000);
  const double loopRatio = ratio("broadcast", 150, 25);
  std::printf("auto-distributed t(5000)/t(1000) = %.2f (target <= 6): %s\n", autoRatio,
              autoRatio >= 0 && autoRatio <= 6 ? "met" : "MISSED");
  std::printf("broadcast loops t(150)/t(25) = %.2f (target <= 7.2): %s\n", loopRatio,
              loopRatio >= 0 && loopRatio <= 7.2 ? "met" : "MISSED");
  std::printf("re-sorting t(5000)/t(1000) = %.2f; at 5000 orders it takes %.1f times the ordered set's time\n",
              ratio("resorting", 5000, 1000),
              all["auto"].count(5000) && all["resorting"].count(5000)
                  ? all["resorting"][5000].seconds / all["auto"][5000].seconds
                  : -1.0);
  if (all.count("lateness")) {
    const double p99 = all["lateness"][0].seconds * 1000.0;
    std::printf("main-thread timer lateness p99 = %.2f ms while planning 5000 orders (target <= 5): %s; "
                "%.2f ms without planning\n",
                p99, p99 <= 5 ? "met" : "MISSED", all["lateness"][1].seconds * 1000.0);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  summary();
  benchmark::Shutdown();
  return 0;
}
