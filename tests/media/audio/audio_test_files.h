#pragma once

#include <filesystem>
#include <string>

#include "support/command_output.h"

namespace oblanto::testing {

// A sine tone of `seconds` made by ffmpeg, tagged with `title` (none when empty) and, for MP3,
// with a small red cover picture when `cover` is set.
inline std::filesystem::path makeTone(const std::filesystem::path& dir, const std::string& name, double seconds,
                                      const std::string& title = {}, bool cover = false) {
  const auto file = dir / name;
  std::string cmd = "ffmpeg -loglevel error -y -f lavfi -i 'sine=frequency=440:duration=" + std::to_string(seconds) +
                    ":sample_rate=44100'";
  if (cover) {
    const auto png = dir / (name + ".png");
    commandOutput("ffmpeg -loglevel error -y -f lavfi -i color=c=red:s=32x32 -frames:v 1 '" + png.string() + "'");
    cmd += " -i '" + png.string() + "' -map 0:a -map 1:v -c:v png -id3v2_version 3 -disposition:v attached_pic";
  }
  if (!title.empty()) cmd += " -metadata title='" + title + "'";
  cmd += " '" + file.string() + "' 2>&1";
  commandOutput(cmd);
  return file;
}

}  // namespace oblanto::testing
