#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace oblanto {

// A program the player started, known only by its process handle (never by a stored process
// number, which the system may give to another program once this one has ended).
class LaunchedProgram {
 public:
  // Ends the program when it still runs: it belongs to its handle.
  virtual ~LaunchedProgram() = default;
  virtual bool isRunning() const = 0;
  // The process number while it runs, else 0.
  virtual std::int64_t processId() const = 0;
  // Ends the program at once (it gets no chance to refuse); nothing when it has ended.
  virtual void forceTerminate() = 0;
};

// Starts programs and opens files for the components. Every call on the main thread.
class AppLauncher {
 public:
  // Hears once whether the start worked: none, else why not.
  using Done = std::function<void(std::optional<std::string> error)>;

  virtual ~AppLauncher() = default;
  // Runs the program with `argument` as its one argument (none: no argument), never through a
  // shell. `done` runs later, from the event loop, unless the handle is gone by then.
  virtual std::unique_ptr<LaunchedProgram> start(const std::filesystem::path& program,
                                                 const std::optional<std::string>& argument, Done done) = 0;
  // Opens a file that is no program with the desktop's default program for its type, started
  // as the player's own child with the file as its argument, so it ends with its handle. `done`
  // runs later, from the event loop, unless the handle is gone by then.
  virtual std::unique_ptr<LaunchedProgram> open(const std::filesystem::path& file, Done done) = 0;
  // Brings the windows of a running program to the front; false when it shows none (yet) or
  // the display gives no focus control.
  virtual bool raiseWindowsOf(const LaunchedProgram& program) = 0;
  // False where the display server lets no program move another's focus (Wayland).
  virtual bool hasFocusControl() const = 0;
};

}  // namespace oblanto
