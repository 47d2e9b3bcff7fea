#pragma once

// The figures of a benchmark's rounds as its summaries print them.

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace oblanto::bench {

inline double medianOf(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// "min / median / max" with `format` for each.
inline std::string spreadOf(std::vector<double> v, const char* format = "%.2f") {
  if (v.empty()) return "-";
  std::sort(v.begin(), v.end());
  std::string out;
  char text[32];
  for (double x : {v.front(), v[v.size() / 2], v.back()}) {
    std::snprintf(text, sizeof text, format, x);
    out += (out.empty() ? "" : " / ") + std::string(text);
  }
  return out;
}

}  // namespace oblanto::bench
