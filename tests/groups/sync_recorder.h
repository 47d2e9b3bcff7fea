#pragma once

// socat as a member of the sync group: it records every datagram sent to 239.255.1.10:48500, one
// line of hex a datagram, in the order they came. Used inside a network namespace of the test's
// own (tests/support/in-own-netns).

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "protoc_oracle.h"
#include "support/polling_wait.h"
#include "support/temp_dir.h"

namespace oblanto::testing {

// True once `condition` holds, polling up to `limit` (generous: the machine may be loaded).
template <class F>
bool waitUntil(F condition, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  return sleepUntil(condition, limit);
}

// A line of /proc/net/udp with a socket bound to the sync port, and lo a member of the group.
inline bool syncPortBound() {
  std::ifstream udp("/proc/net/udp");
  std::string line;
  while (std::getline(udp, line)) {
    if (line.find(":BD74 ") != std::string::npos) return true;
  }
  return false;
}

inline bool groupJoined() {
  std::ifstream igmp("/proc/net/igmp");
  std::string all((std::istreambuf_iterator<char>(igmp)), {});
  return all.find("0A01FFEF") != std::string::npos;
}

// A peer of the test in a process group of its own: ended with the whole group by SIGKILL, which
// nothing can hold up (socat's SIGTERM handler could, and its children of a fork kept the port),
// and killed by the system if the test dies first, however it ends.
class SocatProcess {
 public:
  explicit SocatProcess(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
      setpgid(0, 0);
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent) _exit(127);  // the test ended before the tie was made
      execvp(argv[0], argv.data());
      _exit(127);
    }
    if (pid_ > 0) setpgid(pid_, pid_);  // either side may run first
  }
  ~SocatProcess() { end(); }
  SocatProcess(const SocatProcess&) = delete;
  SocatProcess& operator=(const SocatProcess&) = delete;
  bool running() const { return pid_ > 0; }
  void end() {
    if (pid_ <= 0) return;
    kill(-pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

class SyncRecorder {
 public:
  SyncRecorder() {
    std::ofstream(dir_.path() / "record-one") << "#!/bin/sh\nline=$(od -An -v -tx1 | tr -d ' \\n')\n"
                                                 "printf '%s\\n' \"$line\" >> \"$1\"\n";
    std::ofstream(out()).flush();
    socat_ = std::make_unique<SocatProcess>(std::vector<std::string>{
        "socat", "-u", "UDP4-RECVFROM:48500,ip-add-membership=239.255.1.10:127.0.0.1,reuseaddr,fork",
        "SYSTEM:sh " + (dir_.path() / "record-one").string() + " " + out().string()});
    ready_ = waitUntil([] { return syncPortBound() && groupJoined(); });
  }
  bool ready() const { return ready_ && socat_->running(); }

  // The datagrams so far, as bytes.
  std::vector<std::string> datagrams() const {
    std::vector<std::string> all;
    std::ifstream in(out());
    std::string line;
    while (std::getline(in, line)) all.push_back(fromHex(line));
    return all;
  }
  // Waits for at least n datagrams.
  std::vector<std::string> waitFor(std::size_t n) const {
    waitUntil([&] { return datagrams().size() >= n; });
    return datagrams();
  }

 private:
  std::filesystem::path out() const { return dir_.path() / "datagrams.txt"; }
  TempDir dir_;
  std::unique_ptr<SocatProcess> socat_;
  bool ready_ = false;
};

}  // namespace oblanto::testing
