#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace oblanto {

struct FileDownloadOutcome {
  std::optional<std::string> error;  // no connection, cut short, too big, silent for too long
  std::optional<int> status;         // when an HTTP answer came
};

// GETs `url` into `file` (replaced only once the whole body arrived) on an event loop of the
// calling thread, which it blocks. `progress` gets the fraction done whenever bytes arrive and the
// size is known. The transfer fails when nothing moves for `silence` or the body passes
// `maxBytes`. A body of another status than 200 is not kept.
FileDownloadOutcome downloadToFile(const std::string& url, const std::filesystem::path& file,
                                   std::chrono::milliseconds silence, std::uint64_t maxBytes,
                                   const std::function<void(double)>& progress = {});

}  // namespace oblanto
