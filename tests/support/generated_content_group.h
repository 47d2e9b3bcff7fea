/*
 * Builds a tree of XML files on disk, from the slides up to the index. Each slide holds its
 * elements inline, while the files above only import the ones below them by path relative to the
 * folder. The writer makes the text of a file with the helpers, saves it, and passes its relative
 * name on to the next level.
 */
#pragma once

// A generated content group of many elements: 100 content elements on each slide (images and
// texts, each with its own file name and one of 100 texts), ten slides per timeline, one timeline
// per program, one channel. For the decode benchmarks and the tests of loading a large group.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/number_text.h"

namespace oblanto::testing {

namespace generated_group_detail {

inline std::string params(const std::string& name, bool leading) {
  return "  <params name=\"" + name + "\">\n" +
         "    <time durationtype=\"calculated\" childplayback=\"\" duration=\"0\" start=\"true\" delay=\"0\" " +
         "loop=\"false\" leading=\"" + (leading ? "true" : "false") + "\" calculated=\"10.0\"/>\n" +
         "    <position type=\"relative\" x=\"0\" y=\"0\" z=\"0\" width=\"1\" height=\"1\"/>\n  </params>\n";
}

// A slide passes contents and no imports, the levels above pass imports and empty contents, so one
// shape serves both. Only timelines set the leading flag.
inline std::string node(const std::string& id, const std::vector<std::string>& imports, const std::string& contents,
                        bool leading = false) {
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<group id=\"" + id + "\" version=\"1\">\n" +
                    params(id, leading) + "  <subelements>\n";
  for (const auto& src : imports) out += "    <import src=\"" + src + "\" shadowtag=\"\" xpath=\"/\"/>\n";
  out += contents + "  </subelements>\n</group>\n";
  return out;
}

inline std::string content(const std::string& prefix, int slide, int i) {
  const std::string id = prefix + "c-" + std::to_string(slide) + "-" + std::to_string(i);
  // Elements fill a grid of ten by ten, each a tenth of the slide wide and high: element 37 gets x
  // 0.7 and y 0.3, and being odd it is an image.
  const float x = static_cast<float>(i % 10) / 10.0f;
  const float y = static_cast<float>(i / 10 % 10) / 10.0f;
  return "    <content id=\"" + id + "\">\n      <params name=\"" + id + "\" syncid=\"\">\n" +
         "        <time durationtype=\"absolute\" childplayback=\"\" duration=\"10\" start=\"true\" delay=\"0\" " +
         "loop=\"false\"/>\n        <position type=\"relative\" x=\"" + formatFixed(x, 6) + "\" y=\"" +
         formatFixed(y, 6) + "\" z=\"0\" width=\"0.1\" height=\"0.1\"/>\n      </params>\n" + "      <data type=\"" +
         (i % 2 ? "image" : "text") + "\" media_file=\"" + id + ".jpg\" text=\"Item " + std::to_string(i) +
         "\"/>\n    </content>\n";
}

inline void write(const std::filesystem::path& file, const std::string& text) {
  // The temporary stream closes at the end of the statement, so the file is complete when this
  // returns. It creates no folders, so these must exist before.
  std::ofstream(file, std::ios::binary) << text;
}

}  // namespace generated_group_detail

// Writes the group of `elements` content elements (a multiple of 100) into `folder`, which it
// empties first; answers every file written. The node ids start with `prefix`.
inline std::vector<std::filesystem::path> writeGeneratedGroup(const std::filesystem::path& folder, int elements,
                                                              const std::string& prefix = "") {
  using namespace generated_group_detail;
  constexpr int kElementsPerSlide = 100;
  constexpr int kSlidesPerTimeline = 10;
  std::vector<std::filesystem::path> files;
  // Whatever the folder held is deleted, so pass one that belongs to the test alone.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder / "slides");
  const int slides = elements / kElementsPerSlide;
  // At least one program is written even for a small group: 500 elements give 5 slides in one
  // program, 3000 give 30 slides in three.
  const int programs = std::max(1, slides / kSlidesPerTimeline);
  std::vector<std::string> programFiles;
  for (int p = 0; p < programs; ++p) {
    std::vector<std::string> slideFiles;
    // Slide numbers run on across programs, which keeps file names and element ids unique: program
    // 1 starts at slide 10. The upper bound stops a short last program at the slides there are.
    for (int s = p * kSlidesPerTimeline; s < std::min(slides, (p + 1) * kSlidesPerTimeline); ++s) {
      std::string contents;
      for (int i = 0; i < kElementsPerSlide; ++i) contents += content(prefix, s, i);
      const std::string name = "slides/s" + std::to_string(s) + ".xml";
      write(folder / name, node(prefix + "s" + std::to_string(s), {}, contents));
      files.push_back(folder / name);
      slideFiles.push_back(name);
    }
    const std::string tl = "t" + std::to_string(p) + ".xml";
    write(folder / tl, node(prefix + "t" + std::to_string(p), slideFiles, "", true));
    const std::string pr = "p" + std::to_string(p) + ".xml";
    write(folder / pr, node(prefix + "p" + std::to_string(p), {tl}, ""));
    files.push_back(folder / tl);
    files.push_back(folder / pr);
    programFiles.push_back(pr);
  }
  write(folder / "channel.xml", node(prefix + "channel", programFiles, ""));
  write(folder / "index.xml", node(prefix + "root", {"channel.xml"}, ""));
  files.push_back(folder / "channel.xml");
  files.push_back(folder / "index.xml");
  return files;
}

}  // namespace oblanto::testing
