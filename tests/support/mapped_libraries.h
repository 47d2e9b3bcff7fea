#pragma once

#include <fstream>
#include <string>
#include <vector>

namespace oblanto::testing {

// The files mapped into this process whose names start with `prefix`: whether a library that is
// loaded on demand has been loaded yet.
inline std::vector<std::string> mapped(const std::string& prefix) {
  std::vector<std::string> files;
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    const auto slash = line.rfind('/');
    if (slash != std::string::npos && line.compare(slash + 1, prefix.size(), prefix) == 0)
      files.push_back(line.substr(slash + 1));
  }
  return files;
}

}  // namespace oblanto::testing
