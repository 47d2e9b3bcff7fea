#pragma once

// What a command writes to its standard output (outside oracles such as Python scripts).

#include <array>
#include <cstdio>
#include <string>

namespace oblanto::testing {

inline std::string commandOutput(const std::string& command) {
  std::string output;
  if (FILE* p = popen(command.c_str(), "r")) {
    std::array<char, 4096> buffer{};
    while (std::size_t n = fread(buffer.data(), 1, buffer.size(), p)) output.append(buffer.data(), n);
    pclose(p);
  }
  return output;
}

}  // namespace oblanto::testing
