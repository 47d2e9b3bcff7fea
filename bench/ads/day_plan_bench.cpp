// The day plans of both algorithms as the orders grow (run in the release preset):
//   BM_AutoDistributedDay/N            N orders of 5 s with two plays each in two-hour slots spread
//                                      over the day, and 50 fillers: the orders in an ordered set
//                                      (from about 8,000 orders on, the slots are overbooked);
//   BM_AutoDistributedOverbookedDay/N  the same orders booked at least twice as often as their
//                                      slots have room for, at every size;
//   BM_AutoDistributedDayByResorting/N the first days through the list sorted anew every step;
//   BM_BroadcastDay/N                  N orders of 5 s once a 15-minute loop, 06:00 to 22:00;
//   BM_TimerLatenessWhilePlanning      a 10 ms timer on the main thread while the scheduler plans
//                                      the 5,000-order day off it: lateness_p99_ms.
// A plan that takes longer than the wall limit (--wall_limit_s=N, 60 by default) is stopped and
// its benchmark fails. Each prints the digest of its plans, whether it changed between
// repetitions and whether it is the plan the player made of that day before (the digests below),
// and at the end the growth ratios of the plans' median CPU times (over every plan of every
// repetition, so one slow repetition does not decide) against their targets: for
// auto-distributed days, overbooked or not, t(10000)/t(1000) <= 10 and t(20000)/t(1000) <= 20
// (linear in the orders; past about 8,000 orders the spread day's airtime is full and its plan
// grows no more), and t(20000)/t(5000) <= 4 for the spread day; t(150)/t(25) <= 7.2 for broadcast
// days (6 is linear). The run fails when a plan was stopped, differs from the known one, or a
// ratio is missed.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "ads/ad_scheduler.h"
#include "ads/model/auto_distributed_day.h"
#include "ads/model/broadcast_day.h"
#include "core/main_thread.h"
#include "playback/playback_timers.h"
#include "support/generated_orders.h"
#include "support/stored_display_groups.h"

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

// The digests of the days' plans as the player made them before its block of due plays was
// worked out without sorting (where that finished within an hour), and past 5,000 orders and on
// overbooked days as it made them before it kept its due plays from step to step: a faster plan
// must be the same plan.
const std::map<std::string, std::map<long, std::string>> kKnownDigests = {
    {"auto",
     {{100, "097d31ef7a37ed7bedc4643333763c751aaa3edd578f4b499287ddc0e65dd713"},
      {1000, "9c07161884a46d23d5ac6dba7a6623e04ddace93a99f9e21369005f74e967fd8"},
      {5000, "a013eeeb8f5462c7d697a1745de64af9a4b80f539fbfb1de63c868a58dc0d4dc"},
      {10000, "c512859bbbd6c18205b0ae8821f3a59a1d22f489a5a013ccba2015a64dd04c36"},
      {20000, "aa64e4eb2e71acaa5568906fa00d5f0da17640f2cd7449468af3f01ab7b674ae"}}},
    {"overbooked",
     {{1000, "52cf91d0a298579c0d516217b946cf16ae6a7db40d32a4358ecd668256a98acc"},
      {5000, "8bc9c1090ea869ee09f63d5377bba3a24ed5fafb8b73161199e0dba5cb182567"},
      {10000, "7bf29b27ef93333361767e2bc0603de3bb525c8e63852132939f751742fa5fc3"},
      {20000, "aa64e4eb2e71acaa5568906fa00d5f0da17640f2cd7449468af3f01ab7b674ae"}}},
    {"resorting",
     {{100, "097d31ef7a37ed7bedc4643333763c751aaa3edd578f4b499287ddc0e65dd713"},
      {1000, "9c07161884a46d23d5ac6dba7a6623e04ddace93a99f9e21369005f74e967fd8"},
      {5000, "a013eeeb8f5462c7d697a1745de64af9a4b80f539fbfb1de63c868a58dc0d4dc"}}},
};

std::chrono::seconds wallLimit{60};

// The CPU seconds of every plan made and the digests seen, by benchmark and size.
struct Record {
  std::vector<double> plans;
  std::set<std::string> digests;
  bool stopped = false;
  double median() const {
    if (plans.empty()) return 0;
    std::vector<double> sorted = plans;
    std::sort(sorted.begin(), sorted.end());
    const std::size_t n = sorted.size();
    return n % 2 == 1 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
  }
};
std::map<std::string, std::map<long, Record>>& records() {
  static std::map<std::string, std::map<long, Record>> all;
  return all;
}

// The plan of `request`, stopped when it takes longer than the wall limit.
template <typename Plan>
DayPlan planWithinLimit(const PlanRequest& request, Plan plan, bool& stopped) {
  PlanRequest limited = request;
  std::stop_source stop;
  limited.stop = stop.get_token();
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  std::thread watch([&] {
    std::unique_lock lock(mutex);
    if (!finished.wait_for(lock, wallLimit, [&] { return done; })) stop.request_stop();
  });
  DayPlan day = plan(limited);
  {
    std::lock_guard lock(mutex);
    done = true;
  }
  finished.notify_one();
  watch.join();
  stopped = stop.stop_requested();
  return day;
}

template <typename Plan>
void planDays(benchmark::State& state, const std::string& name, const PlanRequest& request, Plan plan) {
  double spent = 0;
  std::size_t elements = 0;
  std::size_t planned = 0;
  Record& record = records()[name][state.range(0)];
  for (auto _ : state) {
    bool stopped = false;
    const double start = threadCpuSeconds();
    DayPlan day = planWithinLimit(request, plan, stopped);
    const double took = threadCpuSeconds() - start;
    spent += took;
    state.PauseTiming();
    elements = day.elements.size();
    if (stopped) {
      record.stopped = true;
      state.ResumeTiming();
      state.SkipWithError(("the day was not planned within " + std::to_string(wallLimit.count()) + " s").c_str());
      break;
    }
    record.plans.push_back(took);
    ++planned;
    record.digests.insert(planDigest(planLines(day.elements, request.zone)));
    state.ResumeTiming();
  }
  state.counters["elements"] = static_cast<double>(elements);
  state.counters["plan_cpu_ms"] = spent / static_cast<double>(std::max<std::size_t>(1, planned)) * 1000.0;
  state.SetComplexityN(state.range(0));
}

// The request of a day of `orders` orders, made once per size from the order file `text`.
template <typename Text>
const PlanRequest& requestOnce(std::map<long, PlanRequest>& made, long orders, Text text) {
  auto it = made.find(orders);
  if (it == made.end())
    it = made.emplace(orders, requestFor(testing::decodedText(text(static_cast<int>(orders)), TimeZone::utc()))).first;
  return it->second;
}

const PlanRequest& autoRequest(long orders) {
  static std::map<long, PlanRequest> made;
  return requestOnce(made, orders, [](int n) { return testing::orderFileText(testing::spreadDay(n, 50)); });
}

const PlanRequest& overbookedRequest(long orders) {
  static std::map<long, PlanRequest> made;
  return requestOnce(made, orders, [](int n) { return testing::orderFileText(testing::overbookedDay(n, 50)); });
}

const PlanRequest& loopRequest(long orders) {
  static std::map<long, PlanRequest> made;
  return requestOnce(made, orders, [](int n) { return testing::broadcastFileText(testing::loopDay(n)); });
}

// 1,000 to 20,000 orders.
void growingDays(benchmark::internal::Benchmark* days) {
  for (long orders : {1000, 5000, 10000, 20000}) days->Arg(orders);
  days->Unit(benchmark::kMillisecond)->Complexity();
}

void BM_AutoDistributedDay(benchmark::State& state) {
  planDays(state, "auto", autoRequest(state.range(0)), planAutoDistributedDay);
}
BENCHMARK(BM_AutoDistributedDay)->Arg(100)->Apply(growingDays);

void BM_AutoDistributedOverbookedDay(benchmark::State& state) {
  planDays(state, "overbooked", overbookedRequest(state.range(0)), planAutoDistributedDay);
}
BENCHMARK(BM_AutoDistributedOverbookedDay)->Apply(growingDays);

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
  const testing::StoredDisplayGroups displayGroups;
  for (auto _ : state) {
    QtPlaybackTimers timers;
    AdScheduler::Environment env;
    env.timers = &timers;
    env.offMainThread = [](std::function<void()> work, std::function<void()> done) {
      runOffMainThread(std::move(work), std::move(done), QCoreApplication::instance());
    };
    env.timeZone = [] { return TimeZone::utc(); };
    env.displayGroupsFile = displayGroups.source();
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
  records()["lateness"][0].plans = {quantile(planning, 0.99) / 1000.0};
  records()["lateness"][1].plans = {quantile(idle, 0.99) / 1000.0};
}
BENCHMARK(BM_TimerLatenessWhilePlanning)->Iterations(10)->Unit(benchmark::kSecond);

// Prints the digests and the ratios; false when a plan was stopped or differs from the known
// one, or a growth ratio is missed.
bool summary() {
  auto& all = records();
  bool met = true;
  auto ratio = [&](const char* name, long big, long small) {
    const auto& r = all[name];
    if (!r.count(big) || !r.count(small) || r.at(small).median() <= 0 || r.at(big).stopped || r.at(small).stopped)
      return -1.0;
    return r.at(big).median() / r.at(small).median();
  };
  // How many plans each median of a ratio is taken over.
  auto plans = [&](const char* name, long big, long small) {
    const auto& r = all[name];
    char text[64];
    std::snprintf(text, sizeof text, "medians of %zu and %zu plans", r.count(big) ? r.at(big).plans.size() : 0,
                  r.count(small) ? r.at(small).plans.size() : 0);
    return std::string(text);
  };
  for (const auto& [name, sizes] : all) {
    if (std::string(name) == "lateness") continue;
    for (const auto& [size, record] : sizes) {
      std::string known;
      if (auto series = kKnownDigests.find(name); series != kKnownDigests.end())
        if (auto digest = series->second.find(size); digest != series->second.end()) known = digest->second;
      const std::string digest = record.digests.empty() ? "-" : *record.digests.begin();
      const bool differs = !known.empty() && !record.digests.empty() && (digest != known || record.digests.size() > 1);
      std::printf("digest %s/%ld %s%s%s\n", name.c_str(), size, record.stopped ? "(stopped)" : digest.c_str(),
                  record.digests.size() > 1 ? " CHANGED between repetitions" : " (the same on every plan)",
                  known.empty()    ? ""
                  : differs        ? (" DIFFERS from the plan before: " + known).c_str()
                  : record.stopped ? ""
                                   : ", the plan before");
      if (record.stopped || differs || record.digests.size() > 1) met = false;
    }
  }
  // A ratio of sizes the run left out (a filter) is not judged; a stopped plan has failed already.
  auto judge = [&](const char* what, double value, double target, const std::string& over) {
    if (value < 0) {
      std::printf("%s: not measured\n", what);
      return;
    }
    const bool ok = value <= target;
    std::printf("%s = %.2f (%s; target <= %g): %s\n", what, value, over.c_str(), target, ok ? "met" : "MISSED");
    met = met && ok;
  };
  if (all.count("auto")) {
    judge("auto-distributed t(10000)/t(1000)", ratio("auto", 10000, 1000), 10, plans("auto", 10000, 1000));
    judge("auto-distributed t(20000)/t(1000)", ratio("auto", 20000, 1000), 20, plans("auto", 20000, 1000));
    judge("auto-distributed t(20000)/t(5000)", ratio("auto", 20000, 5000), 4, plans("auto", 20000, 5000));
  }
  if (all.count("overbooked")) {
    judge("auto-distributed overbooked t(10000)/t(1000)", ratio("overbooked", 10000, 1000), 10,
          plans("overbooked", 10000, 1000));
    judge("auto-distributed overbooked t(20000)/t(1000)", ratio("overbooked", 20000, 1000), 20,
          plans("overbooked", 20000, 1000));
  }
  if (all.count("broadcast"))
    judge("broadcast loops t(150)/t(25)", ratio("broadcast", 150, 25), 7.2, plans("broadcast", 150, 25));
  if (all.count("resorting"))
    std::printf("re-sorting t(5000)/t(1000) = %.2f; at 5000 orders it takes %.1f times the ordered set's time\n",
                ratio("resorting", 5000, 1000),
                all["auto"].count(5000) && all["resorting"].count(5000)
                    ? all["resorting"][5000].median() / all["auto"][5000].median()
                    : -1.0);
  if (all.count("lateness")) {
    const double p99 = all["lateness"][0].median() * 1000.0;
    std::printf("main-thread timer lateness p99 = %.2f ms while planning 5000 orders (target <= 5): %s; "
                "%.2f ms without planning\n",
                p99, p99 <= 5 ? "met" : "MISSED", all["lateness"][1].median() * 1000.0);
  }
  return met;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], "--wall_limit_s=", 15) == 0) wallLimit = std::chrono::seconds(std::atol(argv[i] + 15));
  benchmark::RunSpecifiedBenchmarks();
  const bool met = summary();
  benchmark::Shutdown();
  return met ? 0 : 1;
}
