#pragma once

// A socat pseudo-terminal pair: the player opens one end ("ttyA"), the test plays the device on
// the other ("ttyB") with plain reads and writes.

#include <QProcess>
#include <QThread>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "support/event_loop_wait.h"

namespace oblanto::testing {

// Runs the event loop until the condition holds or the (generous) time is up.
inline bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  return pollUntil(done, limit);
}

class PtyPair {
 public:
  PtyPair(std::filesystem::path dir, std::string a = "ttyA", std::string b = "ttyB") : a_(dir / a), b_(dir / b) {
    start();
  }
  ~PtyPair() { stop(); }
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  bool start() {
    socat_.start("socat", {QString::fromStdString("pty,raw,echo=0,link=" + a_.string()),
                           QString::fromStdString("pty,raw,echo=0,link=" + b_.string())});
    if (!socat_.waitForStarted(10000)) return false;
    if (!waitUntil([this] { return std::filesystem::exists(a_) && std::filesystem::exists(b_); })) return false;
    far_ = ::open(b_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    return far_ >= 0;
  }
  // The device goes away: the far end closes and the links vanish.
  void stop() {
    if (far_ >= 0) ::close(far_);
    far_ = -1;
    if (socat_.state() != QProcess::NotRunning) {
      socat_.terminate();
      socat_.waitForFinished(10000);
    }
  }

  std::string playerEnd() const { return a_.string(); }
  bool ok() const { return far_ >= 0; }

  void send(const std::string& bytes) {
    if (far_ < 0) return;
    const auto written = ::write(far_, bytes.data(), bytes.size());
    (void)written;
  }
  // Everything the player wrote so far.
  std::string received() {
    char buffer[4096];
    for (;;) {
      const auto n = far_ >= 0 ? ::read(far_, buffer, sizeof buffer) : -1;
      if (n <= 0) break;
      got_.append(buffer, static_cast<std::size_t>(n));
    }
    return got_;
  }

 private:
  std::filesystem::path a_;
  std::filesystem::path b_;
  QProcess socat_;
  int far_ = -1;
  std::string got_;
};

}  // namespace oblanto::testing
