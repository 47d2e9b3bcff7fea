#pragma once

#include <sys/stat.h>

#include <QCoreApplication>

#include <fstream>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/process/tool_paths.h"
#include "support/temp_dir.h"
#include "tasks/machine/on_off_timers.h"
#include "tasks/password_server.h"

namespace oblanto::testing {

// D-Bus and the child processes want an application object; made once, on the main thread.
inline void ensureApplication() {
  static int argc = 1;
  static char name[] = "tasks_machine_tests";
  static char* argv[] = {name, nullptr};
  if (QCoreApplication::instance() == nullptr) new QCoreApplication(argc, argv);
}

// Polls until `done` holds, at most `tries` times 25 ms; the last answer.
template <class F>
bool waitFor(F done, int tries = 800) {
  for (int i = 0; i < tries; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return done();
}

inline std::string readText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Lines of a log file written by the recording tools, one run a line.
inline std::vector<std::string> lines(const std::filesystem::path& path) {
  std::vector<std::string> out;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// A folder of tools: a sudo that records its arguments (and the password line it was given) and
// then runs the tool as the test's own user, and recording stand-ins for the system tools. A tool
// fails with the status in "<name>.status" when that file exists.
class RecordingTools {
 public:
  RecordingTools() {
    write("sudo", "log='" + path("sudo.log") +
                      "'\n"
                      "if [ \"$1\" = \"-S\" ]; then IFS= read -r pw; printf '%s\\n' \"$pw\" >> '" +
                      path("sudo.stdin") +
                      "'; fi\n"
                      "printf '%s|' \"$@\" >> \"$log\"; echo >> \"$log\"\n"
                      // sudo -l only says whether the rules allow the command.
                      "case \" $* \" in *\" -l \"*) [ -f '" +
                      path("sudo-l.status") + "' ] && exit $(cat '" + path("sudo-l.status") +
                      "'); exit 0;; esac\n"
                      "while [ \"$1\" != \"--\" ]; do shift; done; shift\nexec \"$@\"\n");
    for (Tool tool :
         {Tool::timedatectl, Tool::hostnamectl, Tool::systemctl, Tool::rtcwake, Tool::ethtool, Tool::install}) {
      const std::string name = ToolPaths::fileName(tool);
      std::string body = "[ -f '" + path(name + ".status") + "' ] && exit $(cat '" + path(name + ".status") + "')\n";
      body += "printf '" + name + "|%s' \"$*\" >> '" + path("tools.log") + "'; echo >> '" + path("tools.log") + "'\n";
      // install really copies, so the file it puts in place can be read back.
      if (tool == Tool::install) body += "exec /usr/bin/install \"$@\"\n";
      // ethtool keeps its wake-on setting in a file and reports it when asked.
      if (tool == Tool::ethtool)
        body += "state='" + path("ethtool.state") +
                "'\n"
                "if [ \"$1\" = -s ]; then echo \"$4\" > \"$state\"; else echo \"	Supports Wake-on: pumbg\";"
                " echo \"	Wake-on: $(cat \"$state\" 2>/dev/null || echo d)\"; fi\n";
      write(name, body);
    }
    ToolPaths::useFolder(dir_.path());
  }
  ~RecordingTools() { ToolPaths::useFolder({}); }

  std::string path(const std::string& name) const { return (dir_.path() / name).string(); }
  std::vector<std::string> sudoRuns() const { return lines(path("sudo.log")); }
  std::vector<std::string> toolRuns() const { return lines(path("tools.log")); }
  std::vector<std::string> passwordsGiven() const { return lines(path("sudo.stdin")); }
  void failWith(Tool tool, int status) { std::ofstream(path(ToolPaths::fileName(tool) + ".status")) << status; }

 private:
  void write(const std::string& name, const std::string& body) {
    std::ofstream(path(name)) << "#!/bin/sh\n" << body;
    chmod(path(name).c_str(), 0755);
  }
  TempDir dir_;
};

// The schedule's timers, kept for the test to read and fire.
struct RecordedTimers : OnOffTimers {
  std::mutex mutex;
  std::optional<std::chrono::milliseconds> off, on;
  std::function<void()> offAction, onAction;
  void setOffTimer(std::chrono::milliseconds after, std::function<void()> action) override {
    std::lock_guard lock(mutex);
    off = after;
    offAction = std::move(action);
  }
  void cancelOffTimer() override {
    std::lock_guard lock(mutex);
    off.reset();
    offAction = nullptr;
  }
  void setOnTimer(std::chrono::milliseconds after, std::function<void()> action) override {
    std::lock_guard lock(mutex);
    on = after;
    onAction = std::move(action);
  }
};

}  // namespace oblanto::testing
