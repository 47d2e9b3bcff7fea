#pragma once

#include <string_view>

namespace oblanto {

// The five levels of the local log, as bit flags (a logger accepts a mask of them).
enum class LogFlag : int { error = 1, warning = 2, info = 4, debug = 8, verbose = 16 };

inline constexpr int kAllLogLevels = ~0;
inline constexpr int kErrorsAndWarnings = 3;

// The level word of a flag; a flag with several bits, or none, reads as VERBOSE.
constexpr std::string_view levelWord(int flag) {
  switch (flag) {
    case 1: return "ERROR";
    case 2: return "WARNING";
    case 4: return "INFO";
    case 8: return "DEBUG";
    default: return "VERBOSE";
  }
}

// The coloured square that opens a console line.
constexpr std::string_view levelMark(int flag) {
  switch (flag) {
    case 1: return "\U0001F7E5";
    case 2: return "\U0001F7E8";
    case 4: return "\U0001F7E6";
    case 8: return "\U0001F7E9";
    default: return "\U0001F7EA";
  }
}

}  // namespace oblanto
