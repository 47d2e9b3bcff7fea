#pragma once

// Names the frames of a crash report's backtrace at the next start: the handler that wrote it may
// not read debug information (nothing of that is async-signal-safe), so it wrote each frame as its
// address, its offset in its module and the module's file,
//   #2 0x55d0c09b6450 +0x9b6450 /usr/bin/oblanto
// and this appends the function and its file:line from the module's debug information (its own
// sections or a separate file found by its build id, read with libdw), the functions inlined
// there from the innermost out:
//   #2 0x55d0c09b6450 +0x9b6450 /usr/bin/oblanto: probe::fault(char const*) at probe.cpp:40,
//     inlined in main at probe.cpp:62
// The first frame is the instruction that faulted; the later ones are return addresses, named by
// the call before them. A module that changed after the crash (a newer file, or for the program
// another build id than the report's) is not read: its frames keep their offsets.
//
// The report may not be the handler's: a frame keeps its offset when its module is no regular
// file (a FIFO, a device), when it is past the first kMaxFrames of the report or past the
// report's first kMaxModules modules, and once the deadline has passed. What libdw opened for a
// report is closed when its frames are named.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace oblanto {

class CrashFrameNames {
 public:
  // The handler writes at most 64 frames through a few libraries.
  static constexpr std::size_t kMaxFrames = 256;
  static constexpr std::size_t kMaxModules = 32;

  explicit CrashFrameNames(std::chrono::steady_clock::time_point deadline) : deadline_(deadline) {}

  // The report with its frame lines named; other lines as they are. `crashTime`: seconds since
  // 1970 of the crash, -1 when unknown (then no module counts as changed by its time).
  std::string named(std::string_view report, std::int64_t crashTime) const;

 private:
  std::chrono::steady_clock::time_point deadline_;
};

}  // namespace oblanto
