/*
 * Runs the curl program through a shell and collects its answer. Body and headers go to files in a
 * temporary folder, while the status comes back through the pipe; both files are read before the
 * folder goes out of scope.
 */
#pragma once

#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace oblanto::testing {

// One call of the real curl: the status (0 when no answer), the body and the header lines.
struct CurlAnswer {
  int status = 0;
  std::string body;
  std::string headers;
};

// A single quote closes the string, adds an escaped quote and opens it again: it's becomes
// 'it'\''s'.
inline std::string shellQuoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

inline CurlAnswer curl(const std::vector<std::string>& arguments, int maxSeconds = 30) {
  TempDir dir;
  std::string command = "curl -s --max-time " + std::to_string(maxSeconds) + " -o " +
                        shellQuoted((dir / "body").string()) + " -D " + shellQuoted((dir / "headers").string()) +
                        " -w '%{http_code}'";
  for (const auto& a : arguments) command += " " + shellQuoted(a);
  CurlAnswer answer;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    std::array<char, 64> buffer{};
    std::string out;
    while (std::fgets(buffer.data(), buffer.size(), pipe)) out += buffer.data();
    ::pclose(pipe);
    // With no output, as when curl is not installed, `stoi` throws and the status stays 0.
    try {
      answer.status = std::stoi(out);
    } catch (...) {
    }
  }
  auto read = [](const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  answer.body = read(dir / "body");
  answer.headers = read(dir / "headers");
  return answer;
}

}  // namespace oblanto::testing
