#pragma once

#include <array>
#include <string_view>

namespace oblanto {

// The layer a slide plays on. The raw values are relative to a program's leading timeline:
// background is the one before it, foreground the one after it.
enum class Timeline { foreground = 2, main = 1, background = 0 };

inline constexpr int rawValue(Timeline t) { return static_cast<int>(t); }

// The order in which a program's layers are started.
inline constexpr std::array<Timeline, 3> kStartOrder{Timeline::background, Timeline::main, Timeline::foreground};

inline constexpr std::string_view toString(Timeline t) {
  switch (t) {
    case Timeline::foreground: return "foreground";
    case Timeline::main: return "main";
    case Timeline::background: return "background";
  }
  return "";
}

}  // namespace oblanto
