#include "heartbeat/hb_thread.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "base/encoding.h"
#include "base/settings/settings.h"
#include "core/identity/server_host.h"
#include "heartbeat/hb_signing_helper.h"
#include "heartbeat/heartbeat_fakes.h"
#include "heartbeat/openssl_tool.h"
#include "heartbeat/qt_app.h"
#include "heartbeat/test_keys.h"
#include "monitoring/model/hb_cloud_monitoring_helper.h"
#include "support/log_lines.h"
#include "support/temp_dir.h"

namespace oblanto {
namespace {

using namespace std::chrono_literals;
using namespace fakes;
using oblanto::testing::quoted;
using oblanto::testing::runCommand;
using oblanto::testing::ScopedEnv;
using oblanto::testing::TempDir;
namespace settings = oblanto::settings;

// 2026-12-16 10:00:00 UTC
const TimePoint kStart{std::chrono::seconds(1797415200)};

class HeartbeatThread : public ::testing::Test {
 protected:
  // The server's own key pair, made once: answers are signed with it.
  static void SetUpTestSuite() {
    serverDir_ = new TempDir;
    const auto folder = (*serverDir_) / "server";
    std::filesystem::create_directories(folder);
    ASSERT_EQ(runCommand("openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out " +
                         quoted(folder / "HeartBeat.key"))
                  .status,
              0);
    serverPub_ = new std::string(runCommand("openssl pkey -pubout -in " + quoted(folder / "HeartBeat.key")).output);
    server_ = new HBSigningHelper(folder);
  }
  static void TearDownTestSuite() {
    delete server_;
    delete serverPub_;
    delete serverDir_;
  }

  void SetUp() override { oblanto::testing::qtApp(); }

  // A signed answer of the server.
  static std::string answerBody(const nlohmann::json& payload, bool withKey = true) {
    const std::string text = payload.dump();
    nlohmann::json body = {{"payload", text}, {"signature", encodeBase64(*server_->signData(text))}};
    if (withKey) body["public_key"] = *serverPub_;
    return body.dump();
  }
  static HeartbeatResponse answer(const nlohmann::json& payload, bool withKey = true) {
    return *decodeHeartbeatResponse(answerBody(payload, withKey)).value;
  }
  static ScriptedTransport::Answer reply(const nlohmann::json& payload, int status = 200) {
    return [body = answerBody(payload), status](const SentRequest&) { return RequestResult{{}, status, body}; };
  }
  static ScriptedTransport::Answer failure(const char* why = "Could not connect to the server.") {
    return [why](const SentRequest&) { return RequestResult{std::string(why), {}, {}}; };
  }
  void trustServer() { ASSERT_TRUE(signing_.addServerPublicKey(*serverPub_)); }
  nlohmann::json heartbeatOf(std::size_t request) {
    return nlohmann::json::parse(transport_.sent.at(request).body["heartbeat"].get<std::string>());
  }

  TempDir home_;
  ScopedEnv env_{"OBLANTO_HOME", home_.path().string()};
  ManualClock clock_{kStart};
  ClockSleeper sleeper_{clock_, 8};
  HBSigningHelper signing_{oblanto::testing::preparedKeyFolder(home_ / "keys")};
  ScriptedTransport transport_{clock_};
  FakeMonitoring monitoring_{clock_};
  HBCloudMonitoringHelper cloud_{clock_};
  FakeTasks tasks_;
  FakeLogs logs_;
  FakePlayback control_;
  FakeVpn vpn_;
  FakeOnOff onOff_{clock_};
  FakeScreens screens_;
  FakeContent content_;
  CloudLogs cloud_logs_;
  HBThread thread_{HBThreadEnvironment{clock_, sleeper_, signing_, transport_, monitoring_, cloud_, tasks_, logs_,
                                       control_, vpn_, onOff_, screens_, content_}};

  static TempDir* serverDir_;
  static std::string* serverPub_;
  static HBSigningHelper* server_;
};
TempDir* HeartbeatThread::serverDir_ = nullptr;
std::string* HeartbeatThread::serverPub_ = nullptr;
HBSigningHelper* HeartbeatThread::server_ = nullptr;

// MARK: loop timing

TEST_F(HeartbeatThread, SleepsTheRestOfTheIntervalAndStartsAtOnce) {
  trustServer();
  for (auto [takes, expected] : {std::pair{12300ms, 17700ms}, std::pair{45000ms, 0ms}, std::pair{30000ms, 0ms}}) {
    sleeper_.sleeps.clear();
    transport_.sent.clear();
    transport_.takes = takes;
    transport_.fallback = reply({{"tasks", nlohmann::json::array()}});
    const TimePoint start = clock_.now();
    const auto rest = thread_.runCycle();
    EXPECT_EQ(rest, expected) << takes.count();
    // The first heartbeat of the cycle goes at its start, with no waiting.
    EXPECT_EQ(heartbeatOf(0)["timenow"],
              std::chrono::duration_cast<std::chrono::milliseconds>(start.time_since_epoch()).count());
  }
}

TEST_F(HeartbeatThread, LoopKeepsTheRhythmFromStartToStart) {
  trustServer();
  transport_.takes = 12300ms;
  transport_.fallback = reply({{"tasks", nlohmann::json::array()}});
  thread_.runLoop();
  // Eight sleeps, then the ninth is ended by stop().
  ASSERT_EQ(sleeper_.sleeps.size(), 9u);
  EXPECT_EQ(transport_.sent.size(), 9u);
  for (std::size_t i = 0; i + 1 < sleeper_.sleeps.size(); ++i) EXPECT_EQ(sleeper_.sleeps[i], 17700ms);
  for (std::size_t i = 1; i < transport_.sent.size(); ++i)
    EXPECT_EQ(heartbeatOf(i)["timenow"].get<std::int64_t>() - heartbeatOf(i - 1)["timenow"].get<std::int64_t>(), 30000);
}

TEST_F(HeartbeatThread, ServerFrequencyBecomesTheInterval) {
  trustServer();
  const auto tasks = nlohmann::json::array();
  for (auto payload : {nlohmann::json{{"tasks", tasks}, {"heartbeat_frequency", 60}}, nlohmann::json{{"tasks", tasks}},
                       nlohmann::json{{"tasks", tasks}, {"heartbeat_frequency", -5}},
                       nlohmann::json{{"tasks", tasks}, {"heartbeat_frequency", 0.2}},
                       nlohmann::json{{"tasks", tasks}, {"heartbeat_frequency", 2}}})
    transport_.script.push_back(reply(payload));
  std::vector<std::chrono::milliseconds> rests;
  for (int i = 0; i < 5; ++i) rests.push_back(thread_.runCycle());
  EXPECT_EQ(rests, (std::vector<std::chrono::milliseconds>{60000ms, 60000ms, 60000ms, 1000ms, 2000ms}));
}

TEST_F(HeartbeatThread, MonitoringSessionShortensTheIntervalUntilItEnds) {
  trustServer();
  transport_.fallback = reply({{"tasks", nlohmann::json::array()}});
  cloud_.addSession({"task-1", kStart + 12s, false, 5.0});
  thread_.runLoop();
  ASSERT_GE(sleeper_.sleeps.size(), 5u);
  EXPECT_EQ(sleeper_.sleeps[0], 5000ms);   // 0 s
  EXPECT_EQ(sleeper_.sleeps[1], 5000ms);   // 5 s
  EXPECT_EQ(sleeper_.sleeps[2], 5000ms);   // 10 s
  EXPECT_EQ(sleeper_.sleeps[3], 30000ms);  // 15 s: the session has ended
}

TEST_F(HeartbeatThread, RequestToSendNowWakesTheLoopAndNeverNests) {
  trustServer();
  transport_.fallback = reply({{"tasks", nlohmann::json::array({{{"uuid", "u1"}}})}});
  int calls = 0;
  tasks_.onTasks = [&] {
    if (++calls == 1) thread_.requestHeartbeatNow();  // as the task handler does after new tasks
  };
  thread_.runLoop();
  EXPECT_EQ(transport_.maxInFlight, 1);
  ASSERT_GE(transport_.sent.size(), 3u);
  // The second heartbeat follows the first at once; the third after the full interval.
  EXPECT_EQ(heartbeatOf(1)["timenow"], heartbeatOf(0)["timenow"]);
  EXPECT_EQ(heartbeatOf(2)["timenow"].get<std::int64_t>() - heartbeatOf(1)["timenow"].get<std::int64_t>(), 30000);
}

TEST_F(HeartbeatThread, ServerDownForHoursKeepsTheInterval) {
  transport_.fallback = failure();
  ClockSleeper longSleeper(clock_, 400);
  HBThread thread(HBThreadEnvironment{clock_, longSleeper, signing_, transport_, monitoring_, cloud_, tasks_, logs_,
                                      control_, vpn_, onOff_, screens_, content_});
  thread.runLoop();
  EXPECT_EQ(transport_.sent.size(), 401u);  // 400 × 30 s: more than three hours
  for (std::size_t i = 0; i + 1 < longSleeper.sleeps.size(); ++i) ASSERT_EQ(longSleeper.sleeps[i], 30000ms);
  EXPECT_EQ(cloud_logs_.count("heartbeat request failed: "), 1);
  EXPECT_EQ(logs_.saves, 401);
}

// MARK: housekeeping

TEST_F(HeartbeatThread, OfflineTimeStartsTheVpnFromTheTenthMinute) {
  thread_.checkOfflineTime();
  EXPECT_EQ(vpn_.starts, 0);  // never a verified answer: never
  settings::lastSuccessfulHeartbeat.set(clock_.now() - 599s);
  thread_.checkOfflineTime();
  EXPECT_EQ(vpn_.starts, 0);
  settings::lastSuccessfulHeartbeat.set(clock_.now() - 600s);
  thread_.checkOfflineTime();
  thread_.checkOfflineTime();
  EXPECT_EQ(vpn_.starts, 2);  // again every cycle while the outage lasts
}

TEST_F(HeartbeatThread, OnOffSchedulesOncePerDay) {
  thread_.handleOnOffScheduling();
  thread_.handleOnOffScheduling();
  EXPECT_EQ(onOff_.updates, 1);
  clock_.advance(24h);
  onOff_.error = "no schedule file";
  thread_.handleOnOffScheduling();
  thread_.handleOnOffScheduling();
  EXPECT_EQ(onOff_.updates, 2);
}

TEST_F(HeartbeatThread, StartupVpnWindowClosesOnlyWhenTheServerWasReached) {
  settings::playerHasVpnConfiguration.set(true);
  trustServer();
  transport_.fallback = reply({{"tasks", nlohmann::json::array()}});
  ClockSleeper sleeper(clock_, 12);
  HBThread reached(HBThreadEnvironment{clock_, sleeper, signing_, transport_, monitoring_, cloud_, tasks_, logs_,
                                       control_, vpn_, onOff_, screens_, content_});
  reached.startAndKillVpn(300s);
  EXPECT_EQ(vpn_.starts, 1);
  reached.runLoop();  // 12 cycles of 30 s
  EXPECT_EQ(vpn_.stops, 1);
  EXPECT_FALSE(reached.pendingVpnStop());

  FakeVpn vpn;
  transport_.fallback = failure();
  ClockSleeper sleeper2(clock_, 12);
  HBThread unreachable(HBThreadEnvironment{clock_, sleeper2, signing_, transport_, monitoring_, cloud_, tasks_, logs_,
                                           control_, vpn, onOff_, screens_, content_});
  unreachable.startAndKillVpn(300s);
  unreachable.runLoop();
  EXPECT_EQ(vpn.starts, 1);
  EXPECT_EQ(vpn.stops, 0);  // left up

  FakeVpn broken;
  broken.startError = "no VPN service";
  HBThread failing(HBThreadEnvironment{clock_, sleeper2, signing_, transport_, monitoring_, cloud_, tasks_, logs_,
                                       control_, broken, onOff_, screens_, content_});
  failing.startAndKillVpn(300s);
  EXPECT_FALSE(failing.pendingVpnStop());

  settings::playerHasVpnConfiguration.set(false);
  FakeVpn none;
  HBThread noConfig(HBThreadEnvironment{clock_, sleeper2, signing_, transport_, monitoring_, cloud_, tasks_, logs_,
                                        control_, none, onOff_, screens_, content_});
  noConfig.startAndKillVpn(300s);
  EXPECT_EQ(none.starts, 0);
}

// MARK: the request

TEST_F(HeartbeatThread, ThePlaceholderServerIsNamedOnceAndNoBeatFailsAgainstIt) {
  oblanto::testing::LogLines log;
  monitoring_.host = defaultServerHost();
  transport_.fallback = failure("Host not found");
  for (int i = 0; i < 3; ++i) thread_.runCycle();
  EXPECT_TRUE(transport_.sent.empty());
  EXPECT_EQ(log.count("warning no management server is set: " + std::string(defaultServerHost())), 1) << log.text();
  EXPECT_EQ(log.count("error "), 0) << log.text();
  EXPECT_FALSE(thread_.heartbeatOfflineSince());

  // A configured server keeps its failure lines: the report when it goes offline, then the line.
  monitoring_.host = "https://mgmt.invalid";
  thread_.runCycle();
  thread_.runCycle();
  EXPECT_EQ(transport_.sent.size(), 2u);
  EXPECT_EQ(log.count("error heartbeat request failed: Host not found"), 2) << log.text();
}

TEST_F(HeartbeatThread, FirstBeatIsFullThenOnlyChanges) {
  trustServer();
  screens_.available = false;
  monitoring_.store = {{"cpu_idle", 90.0}, {"device_name", "lobby"}};
  tasks_.pending = {{"u1", {{"uuid", "u1"}, {"taskdone", 1}}}};
  transport_.fallback = reply({{"tasks", nlohmann::json::array()}});
  thread_.sendHeartBeat();
  auto first = heartbeatOf(0);
  EXPECT_EQ(first["delta"], false);
  EXPECT_EQ(first["cpu_idle"], 90.0);
  EXPECT_EQ(first["tasks"]["u1"]["taskdone"], 1);
  EXPECT_FALSE(first.contains("log"));
  EXPECT_TRUE(transport_.sent[0].body.contains("public_key"));
  EXPECT_EQ(transport_.sent[0].url, "https://mgmt.invalid/1.0/heartbeat");

  logs_.queued = nlohmann::json::array({{{"message", "m"}}});
  thread_.sendHeartBeat();
  auto second = heartbeatOf(1);
  EXPECT_EQ(second["delta"], true);
  EXPECT_FALSE(second.contains("cpu_idle"));
  EXPECT_TRUE(second.contains("last_heartbeat_size"));
  EXPECT_TRUE(second.contains("last_heartbeat_latency"));
  EXPECT_EQ(second["tasks"], nlohmann::json::object());  // confirmed by the verified answer
  EXPECT_EQ(second["log"].size(), 1u);
}

TEST_F(HeartbeatThread, FailedHeartbeatSendsItsTaskStatesAgain) {
  trustServer();
  tasks_.pending = {{"u1", {{"uuid", "u1"}, {"taskdone", 1}}}};
  transport_.script = {failure(), reply({{"tasks", nlohmann::json::array()}})};
  thread_.sendHeartBeat();
  thread_.sendHeartBeat();
  EXPECT_TRUE(heartbeatOf(1)["tasks"].contains("u1"));
  EXPECT_EQ(tasks_.confirms, 1);
}

TEST_F(HeartbeatThread, ScreenshotEveryHalfHourOfBaseIntervals) {
  trustServer();
  transport_.fallback = reply({{"tasks", nlohmann::json::array()}});
  std::vector<std::size_t> shots;
  for (std::size_t i = 0; i < 122; ++i) {
    thread_.sendHeartBeat();
    if (transport_.sent.back().multipart) shots.push_back(i);
  }
  EXPECT_EQ(shots, (std::vector<std::size_t>{0, 60, 120}));
  EXPECT_EQ(transport_.sent[0].fileName, "SER-1");
  EXPECT_GT(transport_.sent[0].jpegBytes, 0u);
  EXPECT_EQ(monitoring_.store["last_heartbeat_size"].get<std::int64_t>(),
            std::int64_t(transport_.sent.back().body.dump().size()));
}

TEST_F(HeartbeatThread, ScreenshotRetriedWhileNoImageCanBeMade) {
  trustServer();
  transport_.fallback = reply({{"tasks", nlohmann::json::array()}});
  screens_.available = false;
  thread_.sendHeartBeat();
  thread_.sendHeartBeat();
  EXPECT_EQ(screens_.taken, 2);
  EXPECT_FALSE(transport_.sent[1].multipart);
  screens_.available = true;
  thread_.sendHeartBeat();
  EXPECT_TRUE(transport_.sent[2].multipart);
  EXPECT_EQ(thread_.currentScreenshotWaitTime(), 1800);
}

TEST_F(HeartbeatThread, MonitoringSessionAsksForScreenshots) {
  trustServer();
  transport_.fallback = reply({{"tasks", nlohmann::json::array()}});
  thread_.setCurrentScreenshotWaitTime(930);
  cloud_.addSession({"task-1", kStart + 60s, true, 5.0});
  thread_.sendHeartBeat();
  EXPECT_TRUE(transport_.sent[0].multipart);
  EXPECT_EQ(thread_.currentScreenshotWaitTime(), 1800);
  clock_.advance(61s);  // the session has ended
  thread_.sendHeartBeat();
  EXPECT_FALSE(transport_.sent[1].multipart);
  thread_.setCurrentScreenshotWaitTime(0);  // the screenshot task
  thread_.sendHeartBeat();
  EXPECT_TRUE(transport_.sent[2].multipart);
}

TEST_F(HeartbeatThread, AnswerWithStatus401IsStillAnAnswer) {
  trustServer();
  settings::playerisRegistered.set(true);
  transport_.script = {[](const SentRequest&) {
    return RequestResult{{}, 401, R"({"error":"HEARTBEAT_PLAYER_UNREGISTERED"})"};
  }};
  thread_.sendHeartBeat();
  EXPECT_FALSE(settings::playerisRegistered.get());
  EXPECT_EQ(logs_.saves, 0);  // not a failed request
}

// MARK: the answer

struct Adopted {
  bool verified;  // tasks handed over, interval and settings taken
  bool online;
};

TEST_F(HeartbeatThread, AnswerHandlingAdoptsOnlyAVerifiedPayload) {
  const nlohmann::json full = {{"registration_status", 1},
                               {"heartbeat_frequency", 60},
                               {"playergroups", {"a", "b"}},
                               {"fallback", "fb"},
                               {"tasks", nlohmann::json::array({{{"uuid", "t1"}}})}};
  const std::string good = answerBody(full);
  auto edit = [&](auto change) {
    nlohmann::json body = nlohmann::json::parse(good);
    change(body);
    return body.dump();
  };
  struct Case {
    const char* name;
    std::string body;
    Adopted expected;
  } cases[] = {
      {"verified", good, {true, true}},
      {"tampered",
       edit([](nlohmann::json& b) { b["payload"] = b["payload"].get<std::string>() + " "; }),
       {false, false}},
      {"no_signature", edit([](nlohmann::json& b) { b.erase("signature"); }), {false, false}},
      {"signature_not_base64", edit([](nlohmann::json& b) { b["signature"] = "Zm9vY"; }), {false, false}},
      {"wrong_signature", edit([](nlohmann::json& b) { b["signature"] = encodeBase64("x"); }), {false, false}},
      {"no_payload", edit([](nlohmann::json& b) { b.erase("payload"); }), {false, false}},
      {"error_word", edit([](nlohmann::json& b) { b["error"] = "SOMETHING"; }), {false, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir home;
    ScopedEnv env("OBLANTO_HOME", home.path().string());
    trustServer();
    FakeTasks tasks;
    FakePlayback control;
    FakeMonitoring monitoring(clock_);
    HBCloudMonitoringHelper cloud(clock_);
    FakeContent content;
    HBThread thread(HBThreadEnvironment{clock_, sleeper_, signing_, transport_, monitoring, cloud, tasks, logs_,
                                        control, vpn_, onOff_, screens_, content});
    thread.heartbeatFailed("down");  // offline before the answer
    thread.handleSuccessfullHeartbeat(*decodeHeartbeatResponse(c.body).value);
    const bool v = c.expected.verified;
    EXPECT_EQ(tasks.handed.size(), v ? 1u : 0u);
    EXPECT_EQ(settings::playerisRegistered.get(), v);
    EXPECT_EQ(settings::RegisteredBefore.get(), v);
    EXPECT_EQ(control.published, v ? std::vector<bool>{true} : std::vector<bool>{});
    EXPECT_EQ(bool(settings::lastSuccessfulHeartbeat.get()), v);
    EXPECT_EQ(cloud.heartBeatFrequency(), v ? 60.0 : 30.0);
    EXPECT_EQ(settings::playerGroups.get(), v ? settings::Strings({"a", "b"}) : settings::Strings());
    EXPECT_EQ(control.adReloads, v ? 1 : 0);
    EXPECT_EQ(settings::fallbackGroup.get(), v ? "fb" : "");
    EXPECT_EQ(monitoring.delta, v);
    EXPECT_EQ(monitoring.resets, v ? 1 : 0);
    EXPECT_EQ(content.cleanUps, v ? 1 : 0);
    EXPECT_EQ(content.displayGroups, v ? 1 : 0);
    EXPECT_EQ(tasks.confirms, v ? 1 : 0);
    EXPECT_EQ(thread.lastHeartbeatSucceeded(), c.expected.online);
    EXPECT_EQ(bool(thread.heartbeatOfflineSince()), !c.expected.online);
  }
}

TEST_F(HeartbeatThread, RegistrationFollowsTheVerifiedPayload) {
  trustServer();
  struct Case {
    std::optional<int> status;
    bool registeredBefore;
    bool registeredAfter;
    int reloads;
  } cases[] = {{1, false, true, 1},
               {1, true, true, 0},
               {std::nullopt, true, false, 1},
               {2, true, false, 1},
               {2, false, false, 0}};
  for (auto c : cases) {
    settings::playerisRegistered.set(c.registeredBefore);
    FakePlayback control;
    HBThread thread(HBThreadEnvironment{clock_, sleeper_, signing_, transport_, monitoring_, cloud_, tasks_, logs_,
                                        control, vpn_, onOff_, screens_, content_});
    nlohmann::json payload = {{"tasks", nlohmann::json::array()}};
    if (c.status) payload["registration_status"] = *c.status;
    thread.handleSuccessfullHeartbeat(answer(payload));
    EXPECT_EQ(settings::playerisRegistered.get(), c.registeredAfter) << c.status.value_or(-1);
    EXPECT_EQ(control.reloads, c.reloads) << c.status.value_or(-1);
  }
  EXPECT_TRUE(settings::RegisteredBefore.get());  // never set back
}

TEST_F(HeartbeatThread, UnregisteredErrorWordUnregistersOnlyARegisteredPlayer) {
  trustServer();
  HeartbeatResponse unregistered;
  unregistered.error = "HEARTBEAT_PLAYER_UNREGISTERED";
  settings::playerisRegistered.set(true);
  monitoring_.delta = true;
  thread_.handleSuccessfullHeartbeat(unregistered);
  EXPECT_FALSE(settings::playerisRegistered.get());
  EXPECT_EQ(control_.published, std::vector<bool>{false});
  EXPECT_EQ(control_.reloads, 1);
  EXPECT_FALSE(monitoring_.delta);
  thread_.handleSuccessfullHeartbeat(unregistered);
  EXPECT_EQ(control_.reloads, 1);  // only logged
}

// The ad schedulers are rebuilt once for an answer whose player groups or display groups changed.
TEST_F(HeartbeatThread, PlayerGroupsRewrittenOnlyWhenTheListDiffers) {
  trustServer();
  settings::playerGroups.set({"a", "b"});
  using Groups = std::optional<std::vector<std::string>>;
  struct Case {
    Groups groups;
    Groups displayGroups;
    settings::Strings stored;
    int adReloads;
  } cases[] = {{std::vector<std::string>{"a", "b"}, std::nullopt, {"a", "b"}, 0},
               {std::vector<std::string>{"b", "a"}, std::nullopt, {"b", "a"}, 1},
               {std::nullopt, std::nullopt, {}, 2},
               {std::vector<std::string>{}, std::nullopt, {}, 2},
               {std::vector<std::string>{}, std::vector<std::string>{"d"}, {}, 3},
               {std::vector<std::string>{}, std::vector<std::string>{"d"}, {}, 3},
               {std::vector<std::string>{"a"}, std::vector<std::string>{"e"}, {"a"}, 4}};
  for (const auto& c : cases) {
    nlohmann::json payload = {{"tasks", nlohmann::json::array()}};
    if (c.groups) payload["playergroups"] = *c.groups;
    if (c.displayGroups) payload["displaygroups"] = *c.displayGroups;
    thread_.handleSuccessfullHeartbeat(answer(payload));
    EXPECT_EQ(settings::playerGroups.get(), c.stored);
    EXPECT_EQ(control_.adReloads, c.adReloads);
  }
}

TEST_F(HeartbeatThread, FirstAnswerBringsTheServerKeyAndIsAdopted) {
  thread_.handleSuccessfullHeartbeat(answer({{"tasks", nlohmann::json::array()}, {"heartbeat_frequency", 45}}));
  EXPECT_TRUE(signing_.getServerPublicKey());
  EXPECT_EQ(cloud_.heartBeatFrequency(), 45.0);
  EXPECT_TRUE(transport_.sent.empty());  // no recovery needed
}

TEST_F(HeartbeatThread, StoredServerKeyIsNeverReplacedByAnAnswer) {
  trustServer();
  const auto stored = signing_.getServerPublicKey();
  // An answer signed with another key, bringing that key along.
  HBSigningHelper other(oblanto::testing::preparedKeyFolder(home_ / "other"));
  const std::string text = nlohmann::json{{"tasks", nlohmann::json::array()}, {"heartbeat_frequency", 99}}.dump();
  auto otherPub = runCommand("openssl pkey -pubout -in " + quoted(other.privateKeyFile())).output;
  HeartbeatResponse foreign =
      *decodeHeartbeatResponse(nlohmann::json{{"payload", text},
                                              {"signature", encodeBase64(*other.signData(text))},
                                              {"public_key", otherPub}}
                                   .dump())
           .value;
  thread_.handleSuccessfullHeartbeat(foreign);
  EXPECT_EQ(signing_.getServerPublicKey(), stored);
  EXPECT_EQ(cloud_.heartBeatFrequency(), 30.0);
  EXPECT_EQ(cloud_logs_.count("could not verify response payload with signature"), 1);
}

TEST_F(HeartbeatThread, MissingServerKeyIsRecovered) {
  struct Case {
    const char* name;
    ScriptedTransport::Answer pubkey;
    bool adopted;
  } cases[] = {
      {"ok",
       [](const SentRequest&) {
         return RequestResult{{}, 200, nlohmann::json{{"pubkey", *serverPub_}}.dump()};
       },
       true},
      {"status_401",
       [](const SentRequest&) {
         return RequestResult{{}, 401, nlohmann::json{{"pubkey", *serverPub_}}.dump()};
       },
       false},
      {"empty_object",
       [](const SentRequest&) {
         return RequestResult{{}, 200, "{}"};
       },
       false},
      {"unreachable", failure(), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(signing_.serverKeyFile());
    transport_.sent.clear();
    transport_.script = {c.pubkey};
    HBCloudMonitoringHelper cloud(clock_);
    HBThread thread(HBThreadEnvironment{clock_, sleeper_, signing_, transport_, monitoring_, cloud, tasks_, logs_,
                                        control_, vpn_, onOff_, screens_, content_});
    thread.handleSuccessfullHeartbeat(answer({{"tasks", nlohmann::json::array()}, {"heartbeat_frequency", 45}}, false));
    ASSERT_EQ(transport_.sent.size(), 1u);
    EXPECT_EQ(transport_.sent[0].url, "https://mgmt.invalid/1.0/pubkey");
    EXPECT_EQ(transport_.sent[0].body["payload"], "not_needed");
    EXPECT_EQ(transport_.sent[0].body["login"], "SER-1");
    EXPECT_EQ(*decodeBase64Lenient(transport_.sent[0].body["signature"].get<std::string>()),
              *signing_.signData("not_needed"));
    EXPECT_EQ(cloud.heartBeatFrequency(), c.adopted ? 45.0 : 30.0);
  }
  EXPECT_EQ(cloud_logs_.count("unable to verify Heartbeat, no cloud public key"), 4);
}

TEST_F(HeartbeatThread, OneAlertPerOutageAndTheOutageLengthOnReturn) {
  trustServer();
  thread_.heartbeatFailed("a");
  clock_.advance(30s);
  thread_.heartbeatFailed("b");
  clock_.advance(30s);
  thread_.heartbeatFailed("c");
  clock_.advance(30500ms);
  EXPECT_EQ(cloud_logs_.count("heartbeat request failed: "), 1);
  EXPECT_EQ(logs_.saves, 3);
  EXPECT_FALSE(monitoring_.delta);
  thread_.handleSuccessfullHeartbeat(answer({{"tasks", nlohmann::json::array()}}));
  EXPECT_EQ(cloud_logs_.count("heartbeat was offline for 90s"), 1);
  EXPECT_TRUE(thread_.lastHeartbeatSucceeded());
  EXPECT_FALSE(thread_.heartbeatOfflineSince());
}

}  // namespace
}  // namespace oblanto

namespace oblanto {
namespace {

// MARK: faults on the heartbeat's thread

TEST_F(HeartbeatThread, AStrayExceptionIsLoggedAndTheLoopGoesOnAtItsInterval) {
  trustServer();
  transport_.fallback = reply({{"tasks", nlohmann::json::array()}});
  content_.onCleanUp = [] {
    throw std::filesystem::filesystem_error("directory iterator cannot advance",
                                            std::make_error_code(std::errc::io_error));
  };
  int failing = 0;
  tasks_.onTasks = [&] {
    if (++failing % 2 == 0) throw std::runtime_error("not now");
  };
  thread_.runLoop();
  // Eight sleeps, then the ninth is ended by stop(); every cycle ran all of its steps.
  ASSERT_EQ(sleeper_.sleeps.size(), 9u);
  for (std::size_t i = 0; i + 1 < sleeper_.sleeps.size(); ++i) EXPECT_EQ(sleeper_.sleeps[i], 30000ms);
  EXPECT_EQ(transport_.sent.size(), 9u);
  EXPECT_EQ(tasks_.stuckChecks, 9);
  EXPECT_EQ(content_.cleanUps, 5);  // after each verified answer whose tasks went through
}

// MARK: a pinned server key that cannot be read

TEST_F(HeartbeatThread, AnUnreadablePinnedKeyTrustsNoAnswerAndSaysSoEachBeat) {
  trustServer();  // a key stored before the pin came: it must not be used either
  HBSigningHelper pinned(*signing_.keyFolder(),
                         std::string("-----BEGIN PUBLIC KEY-----\nbm90IGEga2V5\n-----END PUBLIC KEY-----"));
  ASSERT_TRUE(pinned.pinnedServerKeyIsUnusable());
  HBThread thread(HBThreadEnvironment{clock_, sleeper_, pinned, transport_, monitoring_, cloud_, tasks_, logs_,
                                      control_, vpn_, onOff_, screens_, content_});
  settings::playerisRegistered.set(true);
  const nlohmann::json payload = {{"registration_status", 1},
                                  {"heartbeat_frequency", 5},
                                  {"tasks", nlohmann::json::array({{{"uuid", "t1"}, {"tasktype", "stop"}}})}};
  transport_.script = {reply(payload), reply(payload), [](const SentRequest&) {
                         return RequestResult{{}, 200, R"({"error":"HEARTBEAT_PLAYER_UNREGISTERED"})"};
                       }};
  for (int beat = 0; beat < 3; ++beat) thread.sendHeartBeat();

  EXPECT_TRUE(tasks_.handed.empty());
  EXPECT_EQ(cloud_.heartBeatFrequency(), 30.0);
  EXPECT_FALSE(settings::lastSuccessfulHeartbeat.get());
  EXPECT_TRUE(settings::playerisRegistered.get());  // not even the unsigned error word is acted on
  EXPECT_FALSE(pinned.getServerPublicKey());
  EXPECT_FALSE(pinned.addServerPublicKey(*serverPub_));
  EXPECT_EQ(transport_.sent.size(), 3u);  // no key recovery either
  EXPECT_EQ(cloud_logs_.count("the pinned server key cannot be read"), 1);
}

// MARK: the server move

class ServerMoveWindow : public HeartbeatThread {
 protected:
  static constexpr const char* kNewServer = "https://new.invalid";

  void SetUp() override {
    HeartbeatThread::SetUp();
    trustServer();
    settings::serverHost.set("old.invalid");
    newPub_ = runCommand("openssl pkey -pubout -in " + quoted(newServer_.privateKeyFile())).output;
    oldKey_ = signing_.serverPublicKeyPem();
    newKey_ = signing_.trustableServerKey(newPub_);
    ASSERT_TRUE(oldKey_ && newKey_);
  }
  // An answer of the new server, signed with its own key.
  HeartbeatResponse newAnswer(const nlohmann::json& payload) {
    const std::string text = payload.dump();
    return *decodeHeartbeatResponse(nlohmann::json{{"payload", text},
                                                   {"signature", encodeBase64(*newServer_.signData(text))},
                                                   {"public_key", newPub_}}
                                        .dump())
                .value;
  }
  void testTheNewServer() {
    transport_.script = {[this](const SentRequest&) {
      const std::string text = nlohmann::json{{"tasks", nlohmann::json::array()}}.dump();
      return RequestResult{
          {},
          401,
          nlohmann::json{
              {"payload", text}, {"signature", encodeBase64(*newServer_.signData(text))}, {"public_key", newPub_}}
              .dump()};
    }};
    ASSERT_EQ(thread_.testNewServer(kNewServer), oblanto::ServerMove::moved);
  }
  ServerPair inForce() { return {settings::serverHost.get(), signing_.serverPublicKeyPem()}; }
  bool verifies(const HeartbeatResponse& answer) {
    const auto before = tasks_.handed.size();
    thread_.handleSuccessfullHeartbeat(answer);
    return tasks_.handed.size() > before;
  }
  std::filesystem::path journal() { return *signing_.keyFolder() / "serverMove.json"; }

  HBSigningHelper newServer_{oblanto::testing::preparedKeyFolder(home_ / "new-server")};
  std::string newPub_;
  std::optional<std::string> oldKey_, newKey_;
};

TEST_F(ServerMoveWindow, TheOldServerIsVerifiedUntilTheSwitchAndTheNewOneFromIt) {
  const nlohmann::json payload = {{"tasks", nlohmann::json::array()}};
  testTheNewServer();
  // Tested, not switched: the old pair is in force and the old server's answers still verify.
  EXPECT_EQ(inForce(), (ServerPair{"old.invalid", oldKey_}));
  EXPECT_TRUE(verifies(answer(payload)));
  EXPECT_FALSE(std::filesystem::exists(journal()));

  EXPECT_FALSE(thread_.switchServer("https://elsewhere.invalid"));  // only the server tested
  testTheNewServer();
  ASSERT_TRUE(thread_.switchServer(kNewServer));
  EXPECT_EQ(inForce(), (ServerPair{kNewServer, newKey_}));
  // The old pair stays on record until the new server has answered verifiably.
  EXPECT_FALSE(verifies(answer(payload)));
  ServerMoveJournal record(journal());
  ASSERT_TRUE(record.pending());
  EXPECT_EQ(record.pending()->from, (ServerPair{"old.invalid", oldKey_}));
  EXPECT_TRUE(verifies(newAnswer(payload)));
  EXPECT_FALSE(std::filesystem::exists(journal()));
}

TEST_F(ServerMoveWindow, APlayerKilledAtAnyStepOfTheSwitchStillVerifiesItsServer) {
  const nlohmann::json payload = {{"tasks", nlohmann::json::array()}};
  // How long a switch takes here, to spread the kills over it.
  testTheNewServer();
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(thread_.switchServer(kNewServer));
  auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
  // The kills fall in a child, whose fork and start can take longer than the switch itself: the
  // spread covers a whole child's switch too.
  {
    std::filesystem::remove(journal());
    ASSERT_TRUE(signing_.addServerPublicKey(*oldKey_));
    settings::serverHost.set("old.invalid");
    testTheNewServer();
    const auto forked = std::chrono::steady_clock::now();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      thread_.switchServer(kNewServer);
      _exit(0);
    }
    waitpid(child, nullptr, 0);
    took = std::max(took,
                    std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - forked));
  }
  constexpr int kRounds = 40;
  int oldPairs = 0, newPairs = 0;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // The old pair in force, the new server tested.
    std::filesystem::remove(journal());
    ASSERT_TRUE(signing_.addServerPublicKey(*oldKey_));
    settings::serverHost.set("old.invalid");
    testTheNewServer();

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      thread_.switchServer(kNewServer);
      _exit(0);
    }
    // Kills spread over the switch (and the start of the child before it).
    std::this_thread::sleep_for(took * round / (kRounds / 2));
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);

    // The next start puts a recorded move in force again; either pair, never a mix of the two.
    HBThread restarted(HBThreadEnvironment{clock_, sleeper_, signing_, transport_, monitoring_, cloud_, tasks_, logs_,
                                           control_, vpn_, onOff_, screens_, content_});
    restarted.resumeServerMove();
    const ServerPair pair = inForce();
    if (pair == ServerPair{"old.invalid", oldKey_}) {
      ++oldPairs;
      EXPECT_FALSE(std::filesystem::exists(journal()));
      const auto before = tasks_.handed.size();
      restarted.handleSuccessfullHeartbeat(answer(payload));
      EXPECT_GT(tasks_.handed.size(), before);
    } else {
      ++newPairs;
      EXPECT_EQ(pair, (ServerPair{kNewServer, newKey_}));
      const auto before = tasks_.handed.size();
      restarted.handleSuccessfullHeartbeat(newAnswer(payload));
      EXPECT_GT(tasks_.handed.size(), before);
      EXPECT_FALSE(std::filesystem::exists(journal()));
    }
  }
  // Both ends were met: the kills fell before and after the record was written.
  EXPECT_GT(oldPairs, 0);
  EXPECT_GT(newPairs, 0);
}

}  // namespace
}  // namespace oblanto
