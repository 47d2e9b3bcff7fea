// One full monitoring section of this machine (getPayload() in full mode) and the heartbeat body
// built around it (signing apart: the signer answers a fixed text), each against `cat` of the
// same /proc, /sys and /etc files in the same run. "wall_ratio" and "cpu_ratio" are ours over
// cat's; the target is each within 2. CPU time is this thread's for ours, the child's for cat.
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "heartbeat/model/signed_request.h"
#include "monitoring/hb_monitoring_handler_linux.h"
#include "monitoring/model/hb_cloud_monitoring_helper.h"

namespace oblanto {
namespace {

namespace fs = std::filesystem;

// The files one refresh reads on this machine.
std::vector<std::string> refreshFiles() {
  std::vector<std::string> files;
  // Paths that do not exist here are dropped, so cat is not charged for failed opens and the
  // "files" counter gives what was really read.
  for (const char* f : {"/proc/stat", "/proc/meminfo", "/proc/uptime", "/proc/loadavg", "/proc/self/status",
                        "/proc/self/mountinfo", "/proc/net/wireless", "/etc/os-release", "/etc/machine-info",
                        "/etc/resolv.conf", "/proc/sys/kernel/osrelease", "/sys/class/dmi/id/product_name",
                        "/sys/class/dmi/id/board_name", "/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq"})
    if (fs::exists(f)) files.push_back(f);
  // With an error code the iterators do not throw. A missing folder ends its own loop; an entry
  // that cannot be listed is skipped, because the outer increment clears ec again when it
  // succeeds.
  std::error_code ec;
  for (const char* folder : {"/sys/class/hwmon", "/sys/class/thermal"})
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
      for (fs::directory_iterator file(it->path(), ec), stop; !ec && file != stop; file.increment(ec)) {
        const std::string name = file->path().filename().string();
        // "name" and "temp" must match whole, the others by part: temp1_input and
        // trip_point_0_temp are taken, temp1_max is not.
        if (name == "name" || name == "temp" || name.find("_input") != std::string::npos ||
            name.find("_label") != std::string::npos || name.find("trip_point_") == 0)
          files.push_back(file->path().string());
      }
  return files;
}

// Work that the measured body hands to other threads is not counted here.
double threadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The kernel adds a child to this total only once it has been waited for, so the difference is
// right only when read after waitpid.
double childrenCpuSeconds() {
  rusage r{};
  getrusage(RUSAGE_CHILDREN, &r);
  return double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) + double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

// cat of the files to /dev/null: (wall, cpu) seconds.
std::pair<double, double> catOnce(const std::vector<std::string>& files) {
  // The pointers borrow the strings in files, which must stay unchanged until exec. The list is
  // built before the fork, so the child has nothing to allocate, and execvp needs the closing
  // null.
  std::vector<char*> argv{const_cast<char*>("cat")};
  for (const auto& f : files) argv.push_back(const_cast<char*>(f.c_str()));
  argv.push_back(nullptr);
  const double cpuBefore = childrenCpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  // The wall time includes starting the process and loading cat, not just the reads.
  const pid_t pid = fork();
  if (pid == 0) {
    freopen("/dev/null", "w", stdout);
    freopen("/dev/null", "w", stderr);
    execvp("cat", argv.data());
    // Reached only when exec fails. _exit skips the exit handlers and stdio buffers copied from
    // the parent, which would otherwise run or be flushed twice.
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
          childrenCpuSeconds() - cpuBefore};
}

// Body and cat take turns within each iteration, so a change in the machine's load falls on both.
// The ratios divide sums, not single rounds: 3 ms and 5 ms against 2 ms and 2 ms give 8 / 4 = 2.
template <class Body>
void againstCat(benchmark::State& state, Body body) {
  const auto files = refreshFiles();
  double wall = 0, cpu = 0, catWall = 0, catCpu = 0;
  for (auto _ : state) {
    const double cpuStart = threadCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    body();
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cpu += threadCpuSeconds() - cpuStart;
    // Keeps cat out of the time the library reports; the sums above have already been taken.
    state.PauseTiming();
    const auto [w, c] = catOnce(files);
    catWall += w;
    catCpu += c;
    state.ResumeTiming();
  }
  const double n = double(state.iterations());
  state.counters["wall_ms"] = wall * 1000 / n;
  state.counters["cpu_ms"] = cpu * 1000 / n;
  state.counters["cat_wall_ms"] = catWall * 1000 / n;
  state.counters["cat_cpu_ms"] = catCpu * 1000 / n;
  state.counters["wall_ratio"] = wall / catWall;
  // A cat too short for the CPU accounting can show as zero, and the ratio is then reported as 0.
  state.counters["cpu_ratio"] = catCpu > 0 ? cpu / catCpu : 0;
  state.counters["files"] = double(files.size());
}

// The order of the members matters: handler is built from sessions and store, so it must come
// after them, and it is destroyed first.
struct Machine {
  HBCloudMonitoringHelper sessions{SystemClock::shared()};
  PayloadStore store;
  HBMonitoringHandlerLinux handler{SystemClock::shared(), sessions, MonitoringSources{}, store};
};

// Built on the first call and shared by both benchmarks, so the handler's construction stays
// outside the timed body.
Machine& machine() {
  static Machine m;
  return m;
}

void BM_FullMonitoringSection(benchmark::State& state) {
  Machine& m = machine();
  againstCat(state, [&] {
    // Set again in every pass, since the store lives on from one pass to the next.
    m.store.setDeltaMode(false);
    benchmark::DoNotOptimize(m.handler.getPayload());
  });
}
// The two seconds count unpaused time only, so with cat's share the run lasts longer.
BENCHMARK(BM_FullMonitoringSection)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_HeartbeatBody(benchmark::State& state) {
  Machine& m = machine();
  const Signer sign = [](std::string_view) { return std::optional<std::string>("c2lnbmF0dXJl"); };
  // The timed part covers gathering the section, building the body and writing it out as JSON
  // text.
  againstCat(state, [&] {
    m.store.setDeltaMode(false);
    HeartbeatContent content;
    content.monitoring = m.handler.getPayload();
    auto body = buildHeartbeatBody("BENCH-SERIAL", std::nullopt, makeHeartbeatObject(content), sign);
    benchmark::DoNotOptimize(toJson(body->fields).dump());
  });
}
BENCHMARK(BM_HeartbeatBody)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
}  // namespace oblanto
