#pragma once

// The VIOOH exchange for the tests (tests/programmatic/fake_exchange.py on 127.0.0.1: a manifest,
// bids and proofs of play by a control file, every request logged) and the creatives on a real
// nginx, with a private home and its VIOOH folder.

#include <gtest/gtest.h>

#include <QProcess>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/volume/volume_state.h"
#include "playback/play_control.h"
#include "playback/playback_timers.h"
#include "programmatic/viooh_app.h"
#include "programmatic/viooh_local_file.h"
#include "support/event_loop_wait.h"
#include "support/nginx_server.h"
#include "support/temp_dir.h"

namespace oblanto::testing {

class FakeExchange {
 public:
  explicit FakeExchange(std::filesystem::path folder) : folder_(std::move(folder)) {
    std::filesystem::create_directories(folder_);
    control(nlohmann::json::object());
    start();
  }
  ~FakeExchange() { stop(); }
  FakeExchange(const FakeExchange&) = delete;
  FakeExchange& operator=(const FakeExchange&) = delete;

  // Starts it again on the port it had (a free one the first time).
  void start() {
    const auto portFile = folder_ / "port";
    std::filesystem::remove(portFile);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList args{QStringLiteral(OBLANTO_SOURCE_DIR "/tests/programmatic/fake_exchange.py"),
                     "--control",
                     QString::fromStdString((folder_ / "control.json").string()),
                     "--log",
                     QString::fromStdString(log().string()),
                     "--port-file",
                     QString::fromStdString(portFile.string())};
    if (port_ != 0) args << "--port" << QString::number(port_);
    process_.start(QStringLiteral("/usr/bin/python3"), args);
    spinUntil([&] { return std::filesystem::exists(portFile) || process_.state() == QProcess::NotRunning; }, 20000);
    std::ifstream(portFile) >> port_;
  }
  void stop() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    if (!process_.waitForFinished(5000)) {
      process_.kill();
      process_.waitForFinished(5000);
    }
  }
  bool running() const { return process_.state() == QProcess::Running; }

  int port() const { return port_; }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  std::filesystem::path log() const { return folder_ / "exchange.jsonl"; }

  void control(const nlohmann::json& c) const {
    const auto tmp = folder_ / "control.json.tmp";
    std::ofstream(tmp) << c.dump();
    std::filesystem::rename(tmp, folder_ / "control.json");
  }

  // The logged requests whose path begins with `prefix`.
  std::vector<nlohmann::json> requests(const std::string& prefix = "/") const {
    std::vector<nlohmann::json> out;
    std::ifstream in(log());
    std::string line;
    while (std::getline(in, line)) {
      auto entry = nlohmann::json::parse(line, nullptr, false);
      if (entry.is_object() && entry["path"].get<std::string>().rfind(prefix, 0) == 0) out.push_back(entry);
    }
    return out;
  }
  std::vector<nlohmann::json> bids() const { return requests("/v1/players/creative"); }
  std::vector<nlohmann::json> proofsOfPlay() const { return requests("/v1/events/pops/"); }

 private:
  std::filesystem::path folder_;
  QProcess process_;
  int port_ = 0;
};

inline const char* kCreativeLocations = R"(
    location /c/ { limit_rate 8m; }
    location /huge/ { return 200; }
)";

// The settings of a client against the fake exchange.
inline nlohmann::json vioohSettings(const FakeExchange& exchange, const std::string& market = "M1") {
  return {{"adserverURL", exchange.url("/manifest/v1/manifests/{{advertising.viooh.market}}/creatives")},
          {"biddingApiKey", "bid-key-1"},
          {"assetId", "ASSET-7"},
          {"market", market},
          {"proofOfPlayUrl", exchange.url("/v1/events/pops/{{advertising.viooh.market}}")},
          {"biddingUrl", exchange.url("/v1/players/creative")},
          {"proofOfPlayApiKey", "pop-key-2"}};
}

// A private home with a controller, an exchange and nginx; `timers_` is what the client and the
// components run on.
template <class Timers>
class VioohFixtureOf : public ::testing::Test {
 protected:
  VioohFixtureOf()
      : home_("OBLANTO_HOME", dir_.path().string()),
        exchange_(dir_.path() / "exchange"),
        nginx_(dir_.path() / "nginx", kCreativeLocations) {
    PlaybackEnvironment env;
    env.timers = &timers_;
    env.volumeState = &volume_;
    env.contentDirectory = [this] { return dir_.path(); };
    env.timeZone = [] { return TimeZone::utc(); };
    control_ = std::make_unique<PlayControl>(env);
    EXPECT_NE(nginx_.port(), 0) << nginx_.output();
    EXPECT_NE(exchange_.port(), 0);
  }

  std::filesystem::path folder() const { return dir_.path() / "viooh"; }

  // The advertising settings as the controller's template data carries them.
  nlohmann::json templateData(const nlohmann::json& viooh) const { return {{"advertising", {{"viooh", viooh}}}}; }

  std::shared_ptr<VioohApp> makeApp(const nlohmann::json& viooh, VioohApp::Environment env = {}) {
    env.timers = &timers_;
    env.directory = folder();
    nlohmann::json data = templateData(viooh);
    env.templateData = [data] { return data; };
    env.timeZone = [] { return TimeZone::utc(); };
    auto app = std::make_shared<VioohApp>(VioohSettings::from(viooh, nlohmann::json::object()), env);
    VioohApp::set(*control_, app);
    return app;
  }

  // Runs the event loop and the due timers until `done`.
  bool pumpUntil(const std::function<bool()>& done, int ms = 60000) {
    return spinUntil(
        [&] {
          if constexpr (std::is_same_v<Timers, ManualPlaybackTimers>) timers_.runDue();
          return done();
        },
        ms);
  }

  // The files stored under the VIOOH folder, relative to it, sorted, the client's own files left out.
  std::vector<std::string> storedFiles() const {
    std::vector<std::string> out;
    std::error_code ec;
    if (!std::filesystem::exists(folder())) return out;
    for (auto it = std::filesystem::recursive_directory_iterator(folder(), ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      if (!it->is_regular_file() || it->is_symlink()) continue;
      const std::string rel = std::filesystem::relative(it->path(), folder()).string();
      if (rel == kVioohPendingPopsFile || rel == kVioohStoredTimesFile) continue;
      out.push_back(rel);
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  TempDir dir_;
  ScopedEnv home_;
  FakeExchange exchange_;
  NginxServer nginx_;
  VolumeState volume_;
  Timers timers_;
  std::unique_ptr<PlayControl> control_;
};

}  // namespace oblanto::testing
