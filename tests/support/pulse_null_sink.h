#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "support/temp_dir.h"

extern char** environ;

namespace oblanto::testing {

inline bool onPath(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

inline std::string run(const std::string& command) {
  std::string out;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return out;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe.get()) != nullptr) out += buffer;
  return out;
}

// A private PulseAudio server whose only (and default) sink is a null sink, on a socket in a
// temporary folder; the calls under test reach it through PULSE_SERVER.
class NullSinkServer {
 public:
  explicit NullSinkServer(const TempDir& dir)
      : socket_((dir / "native").string()),
        home_("HOME", dir.path().string()),
        runtime_("XDG_RUNTIME_DIR", dir.path().string()),
        server_("PULSE_SERVER", "unix:" + socket_) {
    const std::string config = (dir / "default.pa").string();
    std::ofstream(config) << "load-module module-null-sink sink_name=oblanto_test\n"
                          << "load-module module-native-protocol-unix socket=" << socket_ << " auth-anonymous=1\n"
                          << "set-default-sink oblanto_test\n";
    const char* argv[] = {"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disable-shm=yes",
                          "--use-pid-file=no", "--log-target=stderr", "--log-level=error", "-F", config.c_str(),
                          nullptr};
    if (posix_spawnp(&pid_, "pulseaudio", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) pid_ = -1;
    // Ready once pactl gets an answer; bounded to 10 s.
    for (int i = 0; pid_ > 0 && i < 200; ++i) {
      if (run("pactl info 2>/dev/null").find("oblanto_test") != std::string::npos) {
        ready_ = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  ~NullSinkServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  bool ready() const { return ready_; }

 private:
  std::string socket_;
  ScopedEnv home_, runtime_, server_;
  pid_t pid_ = -1;
  bool ready_ = false;
};

}  // namespace oblanto::testing
