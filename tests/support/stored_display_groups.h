#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "support/temp_dir.h"

namespace oblanto::testing {

// A "displaygroups.json" in a folder of its own, holding `text`; by default what the heartbeat
// writes for a player of no display group, with which an ad scheduler takes its player groups.
class StoredDisplayGroups {
 public:
  explicit StoredDisplayGroups(const std::string& text = "[]") { std::ofstream(file()) << text; }

  std::filesystem::path file() const { return dir_ / "displaygroups.json"; }
  // The scheduler's source of the file.
  std::function<std::optional<std::filesystem::path>()> source() const {
    return [path = file()] { return std::optional(path); };
  }

 private:
  TempDir dir_;
};

}  // namespace oblanto::testing
