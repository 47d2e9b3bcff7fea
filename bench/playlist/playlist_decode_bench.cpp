// Decoding a generated content group: 100 content elements on each slide, ten slides per
// timeline, one timeline per program, one channel. The floor is parsing the same files with bare
// pugixml; "ratio" is the tree's time over the floor's. "heap_per_element" is the heap the finished
// tree holds, divided by the number of content elements. The first decode of the process is
// reported on its own (first_decode_ms, first_ratio): the steady figures leave it out.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <pugixml.hpp>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "playlist/model/content_group_loader.h"

namespace {

namespace fs = std::filesystem;
using oblanto::loadContentgroup;

constexpr int kElementsPerSlide = 100;
constexpr int kSlidesPerTimeline = 10;

std::string params(const std::string& name, bool leading) {
  return "  <params name=\"" + name + "\">\n" +
         "    <time durationtype=\"calculated\" childplayback=\"\" duration=\"0\" start=\"true\" delay=\"0\" " +
         "loop=\"false\" leading=\"" + (leading ? "true" : "false") + "\" calculated=\"10.0\"/>\n" +
         "    <position type=\"relative\" x=\"0\" y=\"0\" z=\"0\" width=\"1\" height=\"1\"/>\n  </params>\n";
}

std::string node(const std::string& id, const std::vector<std::string>& imports, const std::string& contents,
                 bool leading = false) {
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<group id=\"" + id + "\" version=\"1\">\n" +
                    params(id, leading) + "  <subelements>\n";
  for (const auto& src : imports) out += "    <import src=\"" + src + "\" shadowtag=\"\" xpath=\"/\"/>\n";
  out += contents + "  </subelements>\n</group>\n";
  return out;
}

std::string content(int slide, int i) {
  const std::string id = "c-" + std::to_string(slide) + "-" + std::to_string(i);
  const float x = static_cast<float>(i % 10) / 10.0f;
  const float y = static_cast<float>(i / 10 % 10) / 10.0f;
  return "    <content id=\"" + id + "\">\n      <params name=\"" + id + "\" syncid=\"\">\n" +
         "        <time durationtype=\"absolute\" childplayback=\"\" duration=\"10\" start=\"true\" delay=\"0\" " +
         "loop=\"false\"/>\n        <position type=\"relative\" x=\"" + std::to_string(x) + "\" y=\"" +
         std::to_string(y) + "\" z=\"0\" width=\"0.1\" height=\"0.1\"/>\n      </params>\n" +
         "      <data type=\"" + (i % 2 ? "image" : "text") + "\" media_file=\"" + id + ".jpg\" text=\"Item " +
         std::to_string(i) + "\"/>\n    </content>\n";
}

void write(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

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
  fs::remove_all(g.folder);
  fs::create_directories(g.folder / "slides");
  const int slides = elements / kElementsPerSlide;
  const int programs = std::max(1, slides / kSlidesPerTimeline);
  std::vector<std::string> programFiles;
  for (int p = 0; p < programs; ++p) {
    std::vector<std::string> slideFiles;
    for (int s = p * kSlidesPerTimeline; s < std::min(slides, (p + 1) * kSlidesPerTimeline); ++s) {
      std::string contents;
      for (int i = 0; i < kElementsPerSlide; ++i) contents += content(s, i);
      const std::string name = "slides/s" + std::to_string(s) + ".xml";
      write(g.folder / name, node("s" + std::to_string(s), {}, contents));
      g.files.push_back(g.folder / name);
      slideFiles.push_back(name);
    }
    const std::string tl = "t" + std::to_string(p) + ".xml";
    write(g.folder / tl, node("t" + std::to_string(p), slideFiles, "", true));
    const std::string pr = "p" + std::to_string(p) + ".xml";
    write(g.folder / pr, node("p" + std::to_string(p), {tl}, ""));
    g.files.push_back(g.folder / tl);
    g.files.push_back(g.folder / pr);
    programFiles.push_back(pr);
  }
  write(g.folder / "channel.xml", node("channel", programFiles, ""));
  write(g.folder / "index.xml", node("root", {"channel.xml"}, ""));
  g.files.push_back(g.folder / "channel.xml");
  g.files.push_back(g.folder / "index.xml");
  std::atexit([] { fs::remove_all(fs::temp_directory_path() / ("oblanto-playlist-bench-" + std::to_string(getpid()))); });
  return g;
}

double parseFloorSeconds(const Group& g) {
  const auto start = std::chrono::steady_clock::now();
  for (const auto& file : g.files) {
    pugi::xml_document doc;
    benchmark::DoNotOptimize(doc.load_file(file.c_str()));
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The first decode in a process, the one a player pays at start, before any heap is warm: timed
// once, on the group of whichever size runs first, and reported apart from the steady figures.
struct FirstDecode {
  int elements = 0;
  double seconds = 0;
  double floorSeconds = 0;
};

const FirstDecode& firstDecode(const Group& g, int elements) {
  static const FirstDecode first = [&] {
    FirstDecode f;
    f.elements = elements;
    const auto start = std::chrono::steady_clock::now();
    auto root = loadContentgroup(g.folder.filename().string(), g.folder.parent_path());
    f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    root.reset();
    f.floorSeconds = parseFloorSeconds(g);
    std::printf("first decode in this process: %d elements in %.1f ms, %.1f x a bare pugixml parse (%.1f ms)\n",
                f.elements, f.seconds * 1000, f.floorSeconds > 0 ? f.seconds / f.floorSeconds : 0.0,
                f.floorSeconds * 1000);
    return f;
  }();
  return first;
}

void BM_DecodeContentGroup(benchmark::State& state) {
  const int elements = static_cast<int>(state.range(0));
  const Group& g = generated(elements);
  const FirstDecode& first = firstDecode(g, elements);
  if (first.elements == elements) {
    state.counters["first_decode_ms"] = first.seconds * 1000;
    state.counters["first_ratio"] = first.floorSeconds > 0 ? first.seconds / first.floorSeconds : 0;
  }
  double treeSeconds = 0;
  double floorSeconds = 0;
  double heapPerElement = 0;
  for (auto _ : state) {
    const std::size_t heapBefore = mallinfo2().uordblks;
    const auto start = std::chrono::steady_clock::now();
    auto root = loadContentgroup(g.folder.filename().string(), g.folder.parent_path());
    treeSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!root) state.SkipWithError("the generated group did not decode");
    heapPerElement = static_cast<double>(mallinfo2().uordblks - heapBefore) / elements;
    state.PauseTiming();
    root.reset();
    floorSeconds += parseFloorSeconds(g);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * elements);
  state.counters["ratio"] = treeSeconds / floorSeconds;
  state.counters["floor_ms"] = floorSeconds * 1000 / static_cast<double>(state.iterations());
  state.counters["heap_per_element"] = heapPerElement;
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_mb"] = static_cast<double>(usage.ru_maxrss) / 1024;
}
BENCHMARK(BM_DecodeContentGroup)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

}  // namespace
