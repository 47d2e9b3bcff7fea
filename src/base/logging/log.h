#pragma once

// The local log. Every level is written to every sink whose mask accepts it; error lines are
// written before the call returns, the other levels by a background writer in call order.
//
//   LOG_INFO("device is reachable via {}", type);

#include <fmt/core.h>

#include <string>
#include <string_view>

namespace oblanto::log {

void write(int flag, std::string text, const char* file, const char* function, int line);

// Lines of the same place and `foldKey` count as repeats whatever their text (a library's message
// with its changing values): written once a minute with the count of those held back. Every line
// is folded so when its text repeats (log_center.h).
void writeFolded(int flag, std::string_view foldKey, std::string text, const char* file, const char* function,
                 int line);

// Waits until every line queued so far is written and the sinks are flushed.
void flush();

}  // namespace oblanto::log

#define OBLANTO_LOG(flag, ...) ::oblanto::log::write(flag, ::fmt::format(__VA_ARGS__), __FILE__, __func__, __LINE__)
#define LOG_ERROR(...) OBLANTO_LOG(1, __VA_ARGS__)
#define LOG_WARNING(...) OBLANTO_LOG(2, __VA_ARGS__)
#define LOG_INFO(...) OBLANTO_LOG(4, __VA_ARGS__)
#define LOG_DEBUG(...) OBLANTO_LOG(8, __VA_ARGS__)
#define LOG_VERBOSE(...) OBLANTO_LOG(16, __VA_ARGS__)

// A line whose values change with every repeat (a position, a count): folded by its format.
#define OBLANTO_LOG_FOLDED(flag, pattern, ...)                                                                      \
  ::oblanto::log::writeFolded(flag, pattern, ::fmt::format(pattern __VA_OPT__(, ) __VA_ARGS__), __FILE__, __func__, \
                              __LINE__)
#define LOG_WARNING_FOLDED(...) OBLANTO_LOG_FOLDED(2, __VA_ARGS__)
#define LOG_INFO_FOLDED(...) OBLANTO_LOG_FOLDED(4, __VA_ARGS__)
#define LOG_DEBUG_FOLDED(...) OBLANTO_LOG_FOLDED(8, __VA_ARGS__)
#define LOG_VERBOSE_FOLDED(...) OBLANTO_LOG_FOLDED(16, __VA_ARGS__)
