// Decoding a generated content group: 100 content elements on each slide, ten slides per
// timeline, one timeline per program, one channel, against bare pugixml on the same files.
// Each round parses every file (the floor), parses them again on as many threads as the decode
// takes (the floor on all processors), decodes the group on every processor this process may use
// and decodes it again on one (so on one decode thread: a shop's small box has no cores to spare),
// in turns, so that the machine's load falls on all four alike:
//   ratio, cpu_ratio          the decode on all processors over the floor, by the wall clock and by
//                             the process's CPU time (every thread's), medians of the rounds;
//   threads_cpu_ratio         the same CPU time over the floor on all processors: threads of one
//                             process cost this machine more CPU for the same work than one
//                             thread does (a bare parse on 15 threads about twice as much), and
//                             the parse on as many threads pays that too;
//   threads_parse_cpu_ratio   what they pay: the CPU time of the parse on as many threads over
//                             that of the parse on one;
//   one_ratio, one_cpu_ratio  the decode on one thread over the floor;
//   tree hash      the decoded tree's, which must be the one the decoder gave before: a run whose
//                  tree differs fails;
//   Each of the four starts from a trimmed heap, so none reuses heap pages another left (the
//   record pool keeps a freed tree's blocks for the next decode, as in a player that decodes a
//   group again; first_ratio and the fresh processes below pay for fresh pages);
//   memory_ratio   the heap the finished tree holds over the heap of every file's DOM held at once;
//   heap_per_element, dom_per_element  the same two heaps per content element;
//   peak_ratio     the peak resident memory of a fresh process that decodes the group once over
//                  that of a fresh process that parses every file and holds the DOMs (each less
//                  the resident memory of a process that only starts);
//   process_ratio  the whole run of that decoding process over that of the parsing process, the
//                  first decode a player pays at start included;
//   first_ratio    the first decode inside this process over the first parse here (the decode
//                  first, on a heap nothing has warmed; the parse while the tree is held).
// The summary gives each ratio's min / median / max over the rounds, the load average and the
// steal (the processors' time the hypervisor gave to other guests), and says when the machine
// was too loaded to judge (a tenth of the floor's rounds or more beyond the floor's median by
// half, by the wall clock or by CPU time: over hundreds of rounds, one round a preemption caught
// is always there, and leaves the medians compared where they were).
// `playlist_decode_bench --once decode|parse|idle <folder>` is the fresh process measured.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <pugixml.hpp>
#include <sched.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "base/processor_count.h"
#include "machine_load.h"
#include "playlist/model/reading/content_group_loader.h"
#include "playlist/model/reading/keyed_writer.h"
#include "playlist/model/reading/record_pool.h"
#include "support/generated_content_group.h"

namespace {

namespace fs = std::filesystem;
using oblanto::loadContentgroup;

// The generated group for a number of elements, made once per size.
struct Group {
  fs::path folder;
  std::vector<fs::path> files;
};

const Group& generated(int elements) {
  static std::map<int, Group> groups;
  auto& g = groups[elements];
  if (!g.folder.empty()) return g;
  const fs::path base = fs::temp_directory_path() / ("oblanto-playlist-bench-" + std::to_string(getpid()));
  g.folder = base / ("g" + std::to_string(elements));
  g.files = oblanto::testing::writeGeneratedGroup(g.folder, elements);
  std::atexit([] { fs::remove_all(fs::temp_directory_path() / ("oblanto-playlist-bench-" + std::to_string(getpid()))); });
  return g;
}

std::vector<fs::path> xmlFiles(const fs::path& folder) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.path().extension() == ".xml") files.push_back(entry.path());
  return files;
}

// The CPU time of this process, every thread's (a group's imports are decoded on several): on a
// shared machine the wall clock also counts the others' work and the waits for the disk.
double processCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Wall and CPU seconds of one run of `body`.
struct Spent {
  double wall = 0;
  double cpu = 0;
  Spent& operator+=(const Spent& other) {
    wall += other.wall;
    cpu += other.cpu;
    return *this;
  }
};

template <typename Body>
Spent timed(Body&& body) {
  const auto start = std::chrono::steady_clock::now();
  const double cpuStart = processCpuSeconds();
  body();
  return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
          processCpuSeconds() - cpuStart};
}

Spent parseFloor(const std::vector<fs::path>& files) {
  malloc_trim(0);
  return timed([&] {
    for (const auto& file : files) {
      pugi::xml_document doc;
      benchmark::DoNotOptimize(doc.load_file(file.c_str()));
    }
  });
}

// The threads a decode of the generated group takes: its channel's programs are decoded side by
// side, four to a thread, on at most every processor (GroupType::parseImportsSideBySide).
int decodeThreads(int elements) {
  const int programs = std::max(1, elements / 1000);
  if (programs < 2) return 1;
  return std::clamp(programs / 4, 1, oblanto::usableProcessorCount());
}

// The floor on `threads` threads, each taking the next file in turn as the decode's threads take
// the next import.
Spent parseFloorOn(const std::vector<fs::path>& files, int threads) {
  malloc_trim(0);
  return timed([&] {
    std::atomic<std::size_t> next{0};
    const auto share = [&] {
      for (std::size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < files.size();) {
        pugi::xml_document doc;
        benchmark::DoNotOptimize(doc.load_file(files[i].c_str()));
      }
    };
    std::vector<std::thread> helpers;
    for (int t = 1; t < threads; ++t) helpers.emplace_back(share);
    share();
    for (auto& helper : helpers) helper.join();
  });
}

// Every byte malloc hands out now, mapped chunks included (pugixml maps large file buffers), and
// the record pool's blocks that hold records (whole, their unused ends too).
std::size_t heapInUse() {
  const auto info = mallinfo2();
  const std::size_t poolBlocks = oblanto::RecordPool::mappedBlocks() - oblanto::RecordPool::cachedBlocks();
  return info.uordblks + info.hblkhd + poolBlocks * oblanto::RecordPool::kBlockBytes;
}

// The heap every file's DOM holds when all of them are kept at once.
std::size_t domHeap(const std::vector<fs::path>& files) {
  malloc_trim(0);
  const std::size_t before = heapInUse();
  std::vector<std::unique_ptr<pugi::xml_document>> docs;
  docs.reserve(files.size());
  for (const auto& file : files) {
    docs.push_back(std::make_unique<pugi::xml_document>());
    docs.back()->load_file(file.c_str());
  }
  return heapInUse() - before;
}

long maxRssKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// One fresh process of this program in a --once mode: its wall and CPU time (the shell that
// starts it included) and its peak resident memory.
struct ProcessRun {
  double seconds = 0;
  double cpuSeconds = 0;
  double maxRssKb = 0;
};

double childrenCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

ProcessRun runOnce(const std::string& mode, const fs::path& folder) {
  const std::string command = fs::read_symlink("/proc/self/exe").string() + " --once " + mode + " '" + folder.string() + "'";
  const auto start = std::chrono::steady_clock::now();
  const double cpuStart = childrenCpuSeconds();
  FILE* pipe = popen(command.c_str(), "r");
  ProcessRun run;
  if (pipe) {
    if (std::fscanf(pipe, "%lf", &run.maxRssKb) != 1) run.maxRssKb = 0;
    pclose(pipe);
  }
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.cpuSeconds = childrenCpuSeconds() - cpuStart;
  return run;
}

int once(const std::string& mode, const fs::path& folder) {
  if (mode == "decode") {
    auto root = loadContentgroup(folder.filename().string(), folder.parent_path());
    if (!root) return 1;
    benchmark::DoNotOptimize(root.get());
    std::printf("%ld\n", maxRssKb());
    std::fflush(stdout);
    std::_Exit(0);  // the tree is not freed: a player keeps it, and its teardown is not the decode
  }
  if (mode == "parse") {
    std::vector<std::unique_ptr<pugi::xml_document>> docs;
    for (const auto& file : xmlFiles(folder)) {
      docs.push_back(std::make_unique<pugi::xml_document>());
      if (!docs.back()->load_file(file.c_str())) return 1;
    }
    std::printf("%ld\n", maxRssKb());
    std::fflush(stdout);
    std::_Exit(0);
  }
  // idle: list the files as the parse does, and nothing else
  benchmark::DoNotOptimize(xmlFiles(folder).size());
  std::printf("%ld\n", maxRssKb());
  return 0;
}

// The first decode in this process, before any heap is warm: timed once, on the group of
// whichever size runs first, against the first parse of it here.
struct FirstDecode {
  int elements = 0;
  Spent decode;
  Spent floor;
};

const FirstDecode& firstDecode(const Group& g, int elements) {
  static const FirstDecode first = [&] {
    FirstDecode f;
    f.elements = elements;
    std::shared_ptr<oblanto::GroupType> root;
    f.decode = timed([&] { root = loadContentgroup(g.folder.filename().string(), g.folder.parent_path()); });
    f.floor = parseFloor(g.files);
    std::printf("first decode in this process: %d elements in %.1f ms (CPU %.1f ms), %.2f x the first bare pugixml "
                "parse (%.1f ms), CPU %.2f x\n",
                f.elements, f.decode.wall * 1000, f.decode.cpu * 1000, f.decode.wall / f.floor.wall,
                f.floor.wall * 1000, f.decode.cpu / f.floor.cpu);
    return f;
  }();
  return first;
}

// A hash of the decoded tree: each node's id, version, level and parameters, and each of its
// content elements as written out, depth first. The decode must give the same tree whatever it is
// changed for; kTreeHashes holds the hashes of the decoder before the change that read pugixml's
// nodes in place.
std::uint64_t hashed(std::uint64_t hash, std::string_view text) {
  for (const unsigned char c : text) hash = (hash ^ c) * 1099511628211ull;
  return (hash ^ 0xFF) * 1099511628211ull;  // ends each text, so that "ab" "c" differs from "a" "bc"
}

template <typename Record>
std::string writtenRaw(const Record& record, const char* rootName) {
  pugi::xml_document document;
  oblanto::KeyedWriter writer(document.append_child(rootName));
  record.encode(writer);
  struct Sink : pugi::xml_writer {
    std::string text;
    void write(const void* data, std::size_t size) override { text.append(static_cast<const char*>(data), size); }
  } sink;
  document.save(sink, "", pugi::format_raw);
  return sink.text;
}

std::uint64_t treeHash(const oblanto::GroupType& node, std::uint64_t hash = 1469598103934665603ull) {
  hash = hashed(hashed(hash, node.id), node.version);
  hash = hashed(hash, node.type ? std::to_string(static_cast<int>(*node.type)) : "-");
  hash = hashed(hashed(hash, node.params.name), node.params.syncid);
  hash = hashed(hash, writtenRaw(node.params, "p"));
  for (const auto& entry : node.subelements) {
    const auto* content = std::get_if<std::shared_ptr<oblanto::ContentType>>(&entry);
    if (!content) {
      hash = hashed(hash, "import");
      continue;
    }
    hash = hashed(hash, writtenRaw(**content, "c"));
    hash = hashed(hash, (*content)->params ? std::string((*content)->params->syncid) : "-");
  }
  for (const auto& child : node.groupSubelements) hash = treeHash(*child, hash);
  return hash;
}

const std::map<int, std::uint64_t> kTreeHashes = {{1'000, 0x5c58063e87b53464ull},
                                                  {10'000, 0x227808d8c07d50c9ull},
                                                  {100'000, 0x4f1121fd507c3a81ull},
                                                  {1'000'000, 0x7bae5a4bac7e56a9ull}};

// One line per size, from its last run, printed after the table.
std::map<int, std::string>& summaries() {
  static std::map<int, std::string> lines;
  return lines;
}

// Runs `body` on one of the processors this process may use, so that a decode uses one thread
// (the decoder starts as many as it may use processors), and gives the others back after.
template <typename Body>
void onOneProcessor(Body&& body) {
  cpu_set_t all;
  CPU_ZERO(&all);
  if (sched_getaffinity(0, sizeof all, &all) != 0) return body();
  cpu_set_t one;
  CPU_ZERO(&one);
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (!CPU_ISSET(cpu, &all)) continue;
    CPU_SET(cpu, &one);
    break;
  }
  sched_setaffinity(0, sizeof one, &one);
  body();
  sched_setaffinity(0, sizeof all, &all);
}

// The smallest, the middle and the largest of some figures.
struct Spread {
  double min = 0, median = 0, max = 0;
};

Spread spreadOf(std::vector<double> values) {
  if (values.empty()) return {};
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  return {values.front(), median, values.back()};
}

std::string shown(const Spread& s) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2f / %.2f / %.2f", s.min, s.median, s.max);
  return text;
}

void BM_DecodeContentGroup(benchmark::State& state) {
  const int elements = static_cast<int>(state.range(0));
  const Group& g = generated(elements);
  const FirstDecode& first = firstDecode(g, elements);
  if (first.elements == elements) {
    state.counters["first_decode_ms"] = first.decode.wall * 1000;
    state.counters["first_ratio"] = first.decode.wall / first.floor.wall;
    state.counters["first_cpu_ratio"] = first.decode.cpu / first.floor.cpu;
  }
  const double loadBefore = oblanto::bench::loadAverage();
  const auto timeBefore = oblanto::bench::processorTime();
  std::vector<double> floorWall, floorCpu, wall, cpu, threadsCpu, threadsParseCpu, oneWall, oneCpu;
  const int threads = decodeThreads(elements);
  std::size_t treeHeap = 0;
  auto decodeOnce = [&](bool measureHeap) {
    malloc_trim(0);
    const std::size_t heapBefore = heapInUse();
    std::shared_ptr<oblanto::GroupType> root;
    const Spent spent = timed([&] { root = loadContentgroup(g.folder.filename().string(), g.folder.parent_path()); });
    if (!root) state.SkipWithError("the generated group did not decode");
    if (measureHeap) treeHeap = heapInUse() - heapBefore;
    root.reset();
    return spent;
  };
  for (auto _ : state) {
    state.PauseTiming();
    const Spent floor = parseFloor(g.files);
    floorWall.push_back(floor.wall);
    floorCpu.push_back(floor.cpu);
    const Spent floorOnAll = parseFloorOn(g.files, threads);
    state.ResumeTiming();
    const Spent tree = decodeOnce(true);
    state.PauseTiming();
    wall.push_back(tree.wall / floor.wall);
    cpu.push_back(tree.cpu / floor.cpu);
    threadsCpu.push_back(tree.cpu / floorOnAll.cpu);
    threadsParseCpu.push_back(floorOnAll.cpu / floor.cpu);
    Spent one;
    onOneProcessor([&] { one = decodeOnce(false); });
    oneWall.push_back(one.wall / floor.wall);
    oneCpu.push_back(one.cpu / floor.cpu);
    state.ResumeTiming();
  }
  const double load = std::max(loadBefore, oblanto::bench::loadAverage());
  const double steal = oblanto::bench::stealPercent(timeBefore, oblanto::bench::processorTime());
  // The heaps and fresh processes do not change from one run of the loop to the next: measured once.
  struct Fixed {
    std::size_t dom;
    ProcessRun idle, decode, parse;
    std::uint64_t tree;
  };
  static std::map<int, Fixed> fixed;
  if (!fixed.contains(elements)) {
    const auto root = loadContentgroup(g.folder.filename().string(), g.folder.parent_path());
    fixed[elements] = {domHeap(g.files), runOnce("idle", g.folder), runOnce("decode", g.folder),
                       runOnce("parse", g.folder), root ? treeHash(*root) : 0};
  }
  const auto& [dom, idle, decode, parse, tree] = fixed[elements];
  const auto expected = kTreeHashes.find(elements);
  const bool sameTree = expected == kTreeHashes.end() || expected->second == tree;
  if (!sameTree) state.SkipWithError("the decoded tree differs from the one the decoder gave before");
  const Spread ratio = spreadOf(wall), cpuRatio = spreadOf(cpu), threadsCpuRatio = spreadOf(threadsCpu),
               threadsParseCpuRatio = spreadOf(threadsParseCpu), oneRatio = spreadOf(oneWall),
               oneCpuRatio = spreadOf(oneCpu), floorMs = spreadOf(floorWall), floorCpuMs = spreadOf(floorCpu);
  // The reference judged by both clocks: the CPU ratios divide by its CPU time.
  const auto slowRounds = [](const std::vector<double>& rounds, double median) {
    return static_cast<std::size_t>(
        std::count_if(rounds.begin(), rounds.end(), [median](double r) { return r > 1.5 * median; }));
  };
  const std::size_t slow = std::max(slowRounds(floorWall, floorMs.median), slowRounds(floorCpu, floorCpuMs.median));
  const bool tooLoaded = slow > 0 && 10 * slow >= floorWall.size();
  const std::string loaded = tooLoaded ? "; TOO LOADED TO JUDGE: " + std::to_string(slow) + " of " +
                                             std::to_string(floorWall.size()) +
                                             " parses took more than 1.5 x the parses' median (wall or CPU)"
                                       : std::string();
  const double memoryRatio = static_cast<double>(treeHeap) / static_cast<double>(dom);
  const double peakRatio = (decode.maxRssKb - idle.maxRssKb) / std::max(1.0, parse.maxRssKb - idle.maxRssKb);
  const double processRatio = (decode.seconds - idle.seconds) / std::max(1e-6, parse.seconds - idle.seconds);
  const double processCpuRatio =
      (decode.cpuSeconds - idle.cpuSeconds) / std::max(1e-6, parse.cpuSeconds - idle.cpuSeconds);
  state.SetItemsProcessed(state.iterations() * elements);
  state.counters["ratio"] = ratio.median;
  state.counters["cpu_ratio"] = cpuRatio.median;
  state.counters["threads_cpu_ratio"] = threadsCpuRatio.median;
  state.counters["threads_parse_cpu_ratio"] = threadsParseCpuRatio.median;
  state.counters["one_ratio"] = oneRatio.median;
  state.counters["one_cpu_ratio"] = oneCpuRatio.median;
  state.counters["floor_ms"] = floorMs.median * 1000;
  state.counters["memory_ratio"] = memoryRatio;
  state.counters["heap_per_element"] = static_cast<double>(treeHeap) / elements;
  state.counters["dom_per_element"] = static_cast<double>(dom) / elements;
  state.counters["peak_ratio"] = peakRatio;
  state.counters["process_ratio"] = processRatio;
  state.counters["process_cpu_ratio"] = processCpuRatio;
  char line[1500];
  std::snprintf(
      line, sizeof line,
      "%d elements, %zu rounds (min / median / max; targets <= 3), tree hash %016llx%s: all processors %s x the parse "
      "(CPU %s x; "
      "CPU %s x the parse on %d threads, whose CPU is %s x one thread's parse), one decode thread %s x (CPU %s x); "
      "the parse %.1f / %.1f / %.1f ms (CPU %.1f "
      "/ %.1f / %.1f ms); load "
      "average %.1f on %d processors, steal %.1f %%%s\n"
      "  tree %.2f x the DOM (target <= 1), peak %.2f x (%.0f MB against %.0f MB), fresh process %.2f x (%.0f ms "
      "against %.0f ms; CPU %.2f x)",
      elements, wall.size(), static_cast<unsigned long long>(tree), sameTree ? "" : " (CHANGED)", shown(ratio).c_str(),
      shown(cpuRatio).c_str(), shown(threadsCpuRatio).c_str(), threads, shown(threadsParseCpuRatio).c_str(),
      shown(oneRatio).c_str(), shown(oneCpuRatio).c_str(), floorMs.min * 1000, floorMs.median * 1000,
      floorMs.max * 1000, floorCpuMs.min * 1000, floorCpuMs.median * 1000, floorCpuMs.max * 1000, load,
      oblanto::usableProcessorCount(), steal, loaded.c_str(), memoryRatio, peakRatio,
      (decode.maxRssKb - idle.maxRssKb) / 1024, (parse.maxRssKb - idle.maxRssKb) / 1024, processRatio,
      (decode.seconds - idle.seconds) * 1000, (parse.seconds - idle.seconds) * 1000, processCpuRatio);
  summaries()[elements] = line;
}
BENCHMARK(BM_DecodeContentGroup)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeContentGroup)->Arg(1'000'000)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--once") return once(argv[2], argv[3]);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  for (const auto& [elements, line] : summaries()) std::printf("%s\n", line.c_str());
  benchmark::Shutdown();
  return 0;
}
