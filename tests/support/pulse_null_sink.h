#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/number_text.h"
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

// A private PulseAudio server whose default sink is the null sink "oblanto_test", on a socket in a
// temporary folder; the calls under test reach it through PULSE_SERVER. `sinkOptions` go to every
// null sink ("channels=4 rate=48000"); `moreSinks` names further null sinks beside it. Only the
// server lives in the folder (its home and runtime folder): the test keeps its own home, so that
// the media framework's plugin registry there is not built anew by every test.
class NullSinkServer {
 public:
  explicit NullSinkServer(const TempDir& dir, const std::string& sinkOptions = {},
                          const std::vector<std::string>& moreSinks = {})
      : socket_((dir / "native").string()), server_("PULSE_SERVER", "unix:" + socket_) {
    const std::string config = (dir / "default.pa").string();
    {
      std::ofstream out(config);
      for (const auto& sink : moreSinks) out << "load-module module-null-sink sink_name=" << sink << " " << sinkOptions << "\n";
      out << "load-module module-null-sink sink_name=oblanto_test " << sinkOptions << "\n"
          << "load-module module-native-protocol-unix socket=" << socket_ << " auth-anonymous=1\n"
          << "set-default-sink oblanto_test\n";
    }
    const char* argv[] = {"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disable-shm=yes",
                          "--use-pid-file=no", "--log-target=stderr", "--log-level=error", "-F", config.c_str(),
                          nullptr};
    std::vector<std::string> variables = {"HOME=" + dir.path().string(), "XDG_RUNTIME_DIR=" + dir.path().string()};
    for (char** v = environ; *v != nullptr; ++v) {
      const std::string variable = *v;
      if (variable.rfind("HOME=", 0) != 0 && variable.rfind("XDG_RUNTIME_DIR=", 0) != 0) variables.push_back(variable);
    }
    std::vector<char*> serverEnvironment;
    for (auto& variable : variables) serverEnvironment.push_back(variable.data());
    serverEnvironment.push_back(nullptr);
    if (posix_spawnp(&pid_, "pulseaudio", nullptr, nullptr, const_cast<char**>(argv), serverEnvironment.data()) != 0)
      pid_ = -1;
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
  ScopedEnv server_;
  pid_t pid_ = -1;
  bool ready_ = false;
};

// What the null sink plays, recorded from its monitor by parec (mono, 16 bit, 44.1 kHz) while it
// lives; the caller keeps its own event loop running meanwhile.
class MonitorRecording {
 public:
  static constexpr int kRate = 44100;
  explicit MonitorRecording(const TempDir& dir) : file_((dir / "monitor.raw").string()) {
    std::remove(file_.c_str());
    const char* argv[] = {"parec",        "-d", "oblanto_test.monitor", "--raw", "--format=s16le", "--channels=1",
                          "--rate=44100", "--latency-msec=20",          file_.c_str(), nullptr};
    if (posix_spawnp(&pid_, "parec", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) pid_ = -1;
  }
  ~MonitorRecording() { stop(); }
  // Whether the recorder has begun writing (the monitor carries silence too); a busy machine
  // can take a while to start it.
  bool started(std::chrono::milliseconds timeout = std::chrono::seconds(20)) const {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
      std::ifstream in(file_, std::ios::binary | std::ios::ate);
      if (in && in.tellg() > 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  // Ends the recording; the samples so far, each -1...1.
  std::vector<double> stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
    std::ifstream in(file_, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<double> samples(bytes.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
      const auto s = static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[2 * i]) |
                                               (static_cast<std::uint8_t>(bytes[2 * i + 1]) << 8));
      samples[i] = s / 32768.0;
    }
    return samples;
  }

 private:
  std::string file_;
  pid_t pid_ = -1;
};

// What a sink played on each of its channels: float frames recorded from its monitor.
struct ChannelRecording {
  int channels = 0;
  int rate = 48000;
  std::vector<float> samples;  // interleaved

  std::size_t frames() const { return channels == 0 ? 0 : samples.size() / static_cast<std::size_t>(channels); }
  double rms(int channel) const {
    if (frames() == 0) return 0;
    double sum = 0;
    for (std::size_t f = 0; f < frames(); ++f)
      sum += double(samples[f * channels + channel]) * samples[f * channels + channel];
    return std::sqrt(sum / double(frames()));
  }
  // The tone's frequency from its zero crossings.
  double frequency(int channel) const {
    int crossings = 0;
    for (std::size_t f = 1; f < frames(); ++f) {
      if ((samples[(f - 1) * channels + channel] < 0) != (samples[f * channels + channel] < 0)) ++crossings;
    }
    return frames() == 0 ? 0 : crossings / 2.0 / (double(frames()) / rate);
  }
};

// Records `seconds` of `sink`'s monitor in the sink's own channel map ("aux0,aux1,..." or
// "front-left,..."), so that recorded channel k is the device's channel k; blocks meanwhile.
inline ChannelRecording recordChannels(const std::string& sink, const std::string& channelMap, double seconds) {
  ChannelRecording r;
  r.channels = 1 + static_cast<int>(std::count(channelMap.begin(), channelMap.end(), ','));
  const std::string command =
      "timeout " + formatFixed(seconds, 6) + " parec -d " + sink +
      ".monitor --raw --format=float32le --rate=48000 --channels=" + std::to_string(r.channels) +
      " --channel-map=" + channelMap + " --latency-msec=20";
  std::string raw;
  {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    char buffer[4096];
    for (std::size_t n = 0; pipe && (n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0;) raw.append(buffer, n);
  }
  r.samples.resize(raw.size() / sizeof(float));
  std::memcpy(r.samples.data(), raw.data(), r.samples.size() * sizeof(float));
  return r;
}

// The RMS of samples (0 for none).
inline double rmsOf(const std::vector<double>& samples) {
  if (samples.empty()) return 0;
  double sum = 0;
  for (double s : samples) sum += s * s;
  return std::sqrt(sum / static_cast<double>(samples.size()));
}

}  // namespace oblanto::testing
