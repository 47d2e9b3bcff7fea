#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "base/settings/settings.h"
#include "core/files/hb_file_management_helper.h"
#include "fake_display_backend.h"
#include "machine_test_rig.h"
#include "platform/display/edid.h"
#include "platform/machine/power_backend_linux.h"
#include "platform/machine/service_units.h"
#include "platform/machine/system_settings_linux.h"
#include "platform/network/application_proxy.h"
#include "platform/update/release_folders.h"
#include "support/log_lines.h"
#include "system_bus_mock.h"
#include "tasks/hb_task_handler.h"
#include "tasks/machine/hb_display_helper.h"
#include "tasks/machine/hb_on_off_schedules_helper.h"
#include "tasks/machine/hb_vpn_helper.h"
#include "tasks/machine/linux_machine_control.h"
#include "tasks/machine/player_update_rules.h"
#include "tasks/machine/power_commands.h"
#include "tasks/model/task_records.h"
#include "tasks/model/vpn_unit.h"
#include "tasks/password_request.h"
#include "tasks/server_task_operations.h"

namespace oblanto {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::readText;
using testing::RecordingTools;
using testing::SystemBusMock;
using testing::waitFor;

int run(const std::string& command) { return std::system(command.c_str()) >> 8; }

mode_t modeOf(const fs::path& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_mode & 07777;
}

// The management server's side: an answer per URL, the task's password on its route.
struct RoutedServer : ManagementRequester {
  std::mutex mutex;
  std::map<std::string, RequestOutcome> answers;
  std::vector<std::string> urls;
  std::string taskPassword = "Right horse 42";
  std::string serialNumber() override { return "SERIAL1"; }
  std::optional<std::string> signatureFor(const std::string& payload) override { return "sig:" + payload; }
  void postJson(const std::string& url, const json&, std::chrono::seconds,
                std::function<void(RequestOutcome)> done) override {
    RequestOutcome outcome{std::nullopt, 404, ""};
    {
      std::lock_guard lock(mutex);
      urls.push_back(url);
      if (url.ends_with("/9.5/b2xjf9ew/gdofjwz")) outcome = {std::nullopt, 200, taskPassword};
      else if (answers.count(url)) outcome = answers[url];
    }
    done(outcome);
  }
  void postMultipart(const std::string&, const json&, FilePart, std::function<void(RequestOutcome)> done) override {
    done({"not here", std::nullopt, ""});
  }
  void answer(const std::string& url, std::string body, int status = 200) {
    std::lock_guard lock(mutex);
    answers[url] = {std::nullopt, status, std::move(body)};
  }
  bool asked(const std::string& url) {
    std::lock_guard lock(mutex);
    return std::find(urls.begin(), urls.end(), url) != urls.end();
  }
};

// A process the test starts and ends.
struct Child {
  QProcess process;
  ~Child() {
    if (process.state() != QProcess::NotRunning) {
      process.terminate();
      if (!process.waitForFinished(5000)) process.kill();
      process.waitForFinished(5000);
    }
  }
};

class MachineFetchTasks : public ::testing::Test {
 protected:
  MachineFetchTasks() : home_("OBLANTO_HOME", dir_.path().string()) {}
  void SetUp() override {
    ASSERT_TRUE(mock_.ready());
    system_ = std::make_unique<LinuxSystemSettings>(mock_.bus(), dir_ / "timesyncd.conf");
    backend_ = std::make_unique<LinuxPowerBackend>(mock_.bus(), dir_ / "route");
    power_ = std::make_unique<PowerCommands>(*backend_, PowerCommands::Environment{clock_, {}, {}, {}});
    schedules_ = std::make_unique<HBOnOffSchedulesHelper>(
        HBOnOffSchedulesHelper::Environment{clock_, [] { return *TimeZone::named("Etc/UTC"); },
                                            dir_ / "settings" / "onOffSchedules.json", *backend_, *power_, timers_});
    units_ = std::make_unique<ServiceUnits>(mock_.bus());
    // The scripts as the build lays them out, beside the root-owned check they run.
    vpn_ = std::make_unique<HBVPNHelper>(
        HBVPNHelper::Environment{*units_, [] { return std::string("SERIAL1"); }, dir_ / "systemd" / kVpnUnitName,
                                 std::filesystem::path(OBLANTO_BINARY_DIR) / "share" / "oblanto" / "scripts",
                                 VpnUnitPaths{vpnCopy_.string(), vpnOutput_.string()}});
    proxy_ = std::make_unique<ApplicationProxy>(dir_ / "keys" / "proxy.json");
    releases_ = std::make_unique<ReleaseFolders>(dir_ / "opt");
    testing::FakeDisplayBackend::Display screen;
    screen.id = 70;
    screen.connector = "DUMMY0";
    screen.modes = {testing::mode(1920, 1080, 60, 1), testing::mode(1280, 720, 60, 2)};
    screen.frame = {0, 0, 1920, 1080};
    displayBackend_.displays = {screen};
    displays_ = std::make_unique<HBDisplayHelper>(HBDisplayHelper::Environment{
        displayBackend_, clock_, dir_ / "settings" / "ScreenArrangement.plist", {}, nullptr, {}});
    LinuxMachineControl::Environment env{
        *system_,
        *power_,
        *schedules_,
        [] { return std::string("Etc/UTC"); },
        [this](const Task& task) { return PasswordRequest::getPassword(server_, "https://manage.test", task); },
        [this] { ++restarts_; },
        {}};
    env.requester = &server_;
    env.proxy = proxy_.get();
    env.vpn = vpn_.get();
    env.cancelPendingVpnStop = [this] { ++vpnStopsCancelled_; };
    env.reconfigureRfidReader = [this] { ++rfidReconfigured_; };
    env.displays = displays_.get();
    env.proxyScript = proxyScript_;
    env.interfaceNames = [this] { return interfaceNames_; };
    env.releases = releases_.get();
    env.publisherKey = [this]() -> std::optional<std::string> {
      if (!fs::exists(dir_ / "publisher.pem")) return std::nullopt;
      return readText(dir_ / "publisher.pem");
    };
    env.runningVersion = "1.0.0";
    env.releaseStartRefusal = [this] {
      ++startChecks_;
      return startRefusal_;
    };
    machine_ = std::make_unique<LinuxMachineControl>(std::move(env));
    handler_ = std::make_unique<HBTaskHandler>(nullptr, clock_, nullptr, [this](HBTaskHandler& h) {
      return std::make_unique<ServerTaskOperations>(h, PlayerTaskHooks{}, server_, dir_ / "settings", machine_.get());
    });
  }
  void TearDown() override {
    handler_.reset();
    machine_.reset();
    ApplicationProxy(dir_ / "none.json").apply({});
  }

  std::string task(const std::string& type, json extra = json::object(), int done = 0) {
    const std::string uuid = "T" + std::to_string(++tasks_);
    json record = {{"uuid", uuid}, {"taskdone", done}, {"date", tasks_}, {"tasktype", type}};
    record.update(extra);
    handler_->handleTasks(std::move(*decodeTaskList(json::array({record}))), false);
    waitFor([&] { return final(uuid); }, 2400);
    return uuid;
  }
  std::string fetching(const std::string& type, const std::string& url) {
    return task(type, {{"definition", {{"url", url}}}});
  }
  bool final(const std::string& uuid) {
    auto stored = handler_->storedTask(uuid);
    return stored && stored->taskdone != kTaskOpen;
  }
  std::string message(const std::string& uuid) {
    auto stored = handler_->storedTask(uuid);
    return stored ? stored->message.value_or("") : "(none)";
  }

  testing::TempDir dir_;
  testing::ScopedEnv home_;
  // Root's copy of the VPN configuration and the unit's output, which the install script (run by
  // root itself here, not through sudo) takes from the environment.
  fs::path vpnCopy_ = dir_ / "etc" / "vpn", vpnOutput_ = dir_ / "log";
  testing::ScopedEnv vpnCopyEnv_{"OBLANTO_VPN_CONFIGURATION_FOLDER", vpnCopy_.string()};
  testing::ScopedEnv vpnOutputEnv_{"OBLANTO_VPN_OUTPUT_FOLDER", vpnOutput_.string()};
  // The machine's proxy goes to a root of the test's: the script (run by root itself here, not
  // through sudo) takes it from the environment.
  fs::path proxyRoot_ = dir_ / "machine";
  testing::ScopedEnv proxyRootEnv_{"OBLANTO_PROXY_ROOT", proxyRoot_.string()};
  testing::ScopedEnv noSudoUser_{"SUDO_USER", std::nullopt};
  fs::path proxyScript_ = fs::path(OBLANTO_BINARY_DIR) / "share" / "oblanto" / "scripts" / "updateProxy.sh";
  std::optional<std::vector<std::string>> interfaceNames_ = std::vector<std::string>{"eth0", "Wired connection 1"};
  int app_ = (testing::ensureApplication(), 0);
  RecordingTools tools_;
  SystemBusMock mock_;
  ManualClock clock_{SystemClock::shared().now()};
  RoutedServer server_;
  testing::RecordedTimers timers_;
  testing::FakeDisplayBackend displayBackend_;
  std::unique_ptr<LinuxSystemSettings> system_;
  std::unique_ptr<LinuxPowerBackend> backend_;
  std::unique_ptr<PowerCommands> power_;
  std::unique_ptr<HBOnOffSchedulesHelper> schedules_;
  std::unique_ptr<ServiceUnits> units_;
  std::unique_ptr<HBVPNHelper> vpn_;
  std::unique_ptr<ApplicationProxy> proxy_;
  std::unique_ptr<ReleaseFolders> releases_;
  std::unique_ptr<HBDisplayHelper> displays_;
  std::unique_ptr<LinuxMachineControl> machine_;
  std::unique_ptr<HBTaskHandler> handler_;
  int tasks_ = 0, restarts_ = 0, vpnStopsCancelled_ = 0, rfidReconfigured_ = 0;
  // Why the player's unit would not start a new release (none: it starts the launcher).
  std::optional<std::string> startRefusal_;
  std::atomic<int> startChecks_ = 0;
};

// ---- proxy -----------------------------------------------------------------------------------

TEST_F(MachineFetchTasks, AProxyIsKeptWithItsCredentialsForThePlayersOwnRequests) {
  const std::string url = "https://manage.test/proxy";
  auto environment = [] {
    std::vector<std::string> values;
    for (const char* name : {"http_proxy", "https_proxy", "no_proxy"}) values.push_back(std::getenv(name) ? std::getenv(name) : "(none)");
    return values;
  };
  const auto before = environment();
  server_.answer(
      url, R"({"host":"127.0.0.1","username":"user","password":"old","port":8888,"excluded":"a.test, *.b.test,,"})");
  EXPECT_EQ(message(fetching("updateproxy", url)), "Updated proxy settings.");
  const auto store = dir_ / "keys" / "proxy.json";
  EXPECT_EQ(modeOf(store), 0600u);
  auto stored = proxy_->stored();
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->bypass, (std::vector<std::string>{"a.test", "*.b.test"}));
  // Only the programs the player starts for content get the proxy, each in its own environment;
  // the player's environment, which every child and thread reads, stays as it was.
  const auto child = ApplicationProxy::childEnvironment();
  EXPECT_EQ(child.value("no_proxy").toStdString(), "localhost,127.0.0.1,::1,a.test,*.b.test");
  EXPECT_EQ(child.value("https_proxy").toStdString(), "http://user:old@127.0.0.1:8888/");
  EXPECT_EQ(environment(), before);

  // A new password for the same account, host and port replaces the old.
  server_.answer(url, R"({"host":"127.0.0.1","username":"user","password":"new","port":8888,"excluded":""})");
  EXPECT_EQ(message(fetching("updateproxy", url)), "Updated proxy settings.");
  EXPECT_EQ(proxy_->stored()->password, "new");
  EXPECT_EQ(readText(store).find("old"), std::string::npos);

  // No host: the player's requests go direct again.
  server_.answer(url, R"({"host":"","username":"","password":"","port":0,"excluded":""})");
  EXPECT_EQ(message(fetching("updateproxy", url)), "Updated proxy settings.");
  EXPECT_EQ(proxy_->stored()->host, "");
  EXPECT_FALSE(ApplicationProxy::childEnvironment().contains("http_proxy"));
}

TEST_F(MachineFetchTasks, ProxyValuesThatFailTheCheckChangeNothing) {
  const std::string url = "https://manage.test/proxy";
  // What the machine's proxy script refuses: a bypass entry longer than a host name, an account
  // that would break its item's line, a port of no credentials without a host.
  const std::string longEntry = R"({"host":"proxy.test","username":"","password":"","port":8080,"excluded":"a.test,)" +
                                std::string(254, 'a') + R"("})";
  for (const std::string& answer :
       {std::string(R"({"host":"127.0.0.1","username":"","password":"","port":0,"excluded":""})"),
        std::string(R"({"host":"a b","username":"","password":"","port":8080,"excluded":""})"),
        std::string(R"({"host":"proxy.test","username":"","password":"","port":65536,"excluded":""})"),
        std::string(R"({"host":"proxy.test","username":"","password":"","port":8080,"excluded":"x;y"})"), longEntry,
        std::string(R"({"host":"proxy.test","username":"bob[2J","password":"pw","port":8080,"excluded":""})"),
        std::string(R"({"host":"","username":"bob","password":"pw","port":-1,"excluded":""})"),
        std::string(R"({"host":"proxy.test","username":"","password":"","excluded":""})"),
        std::string(R"({"host":"proxy.test","username":"","password":"","port":"8080","excluded":""})"),
        std::string("[]")}) {
    server_.answer(url, answer);
    EXPECT_EQ(message(fetching("updateproxy", url)), "Failed to update proxy settings") << answer;
  }
  EXPECT_FALSE(fs::exists(dir_ / "keys" / "proxy.json"));
  EXPECT_EQ(tools_.sudoRuns(), std::vector<std::string>{}) << "nothing of them reaches the machine";
  // Where the player's traffic goes is never taken over plain http from elsewhere.
  server_.answer("http://manage.test/proxy", R"({"host":"","username":"","password":"","port":0,"excluded":""})");
  EXPECT_EQ(message(fetching("updateproxy", "http://manage.test/proxy")), "Failed to update proxy settings");
  EXPECT_FALSE(server_.asked("http://manage.test/proxy"));
  server_.answer("http://127.0.0.1:9/proxy", R"({"host":"","username":"","password":"","port":0,"excluded":""})");
  EXPECT_EQ(message(fetching("updateproxy", "http://127.0.0.1:9/proxy")), "Updated proxy settings.");
  server_.answer(url, "{}", 500);
  EXPECT_EQ(message(fetching("updateproxy", url)), "Failed to update proxy settings");
}

// What each task did to the machine: the proxy script's runs under sudo, one a line ("<change>|
// <value>|..."), each credential's marker written "M"; and the items of root's credential store.
struct MachineProxyRuns {
  static std::vector<std::string> of(const std::vector<std::string>& sudoRuns, const std::string& script) {
    std::vector<std::string> changes;
    for (const auto& line : sudoRuns) {
      const auto at = line.find("|" + script + "|");
      if (at == std::string::npos) continue;
      std::string change = line.substr(at + script.size() + 2);
      if (change.ends_with("|")) change.pop_back();
      if (change.starts_with("credential|")) {
        const auto end = change.find('|', 11);
        change = "credential|M" + change.substr(end);
      }
      changes.push_back(change);
    }
    return changes;
  }
};

// The task through the machine's proxy script, case after case on the same machine: the order of
// the changes, the credentials before the proxies, the items that exist, the bypass that stays,
// the interfaces that cannot be listed and a change that fails.
TEST_F(MachineFetchTasks, TheMachinesProxyChangesAsTheConfigurationSays) {
  const std::string url = "https://manage.test/proxy";
  const std::string kItems[] = {"credential|M|proxy user|tarvish_proxy|http|proxy.test|3128|none",
                                "credential|M|proxy user|tarvish_proxy|htsx|proxy.test|3128|none",
                                "credential|M|proxy user|default|http|proxy.test|3128|http|proxy.test (proxy user)",
                                "credential|M|proxy user|default|htsx|proxy.test|3128|http|proxy.test (proxy user)"};
  const std::vector<std::string> kSet = {"web-proxy|proxy.test|3128", "secure-web-proxy|proxy.test|3128"};
  auto with = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const std::vector<std::string> kFailures = {
      "error failed to set tarvish_proxy for http", "error failed to set tarvish_proxy for htsx",
      "error failed to set default proxy for http", "error failed to set default proxy for htsx"};
  struct Case {
    const char* what;
    std::string answer;
    std::optional<std::vector<std::string>> interfaces = std::vector<std::string>{"eth0", "Wired connection 1"};
    std::string taskPassword = "Right horse 42";
    std::string message = "Updated proxy settings.";
    std::vector<std::string> changes = {};
    std::vector<std::string> logged = {};         // error lines, in this order
    std::size_t items = 0;                        // in root's store afterwards
    std::optional<std::string> environment = {};  // the system environment afterwards
    std::function<void()> before = {};
  };
  const std::string kHttp = "http_proxy=\"http://proxy.test:3128/\"\nHTTP_PROXY=\"http://proxy.test:3128/\"\n";
  const std::string kHttps = "https_proxy=\"http://proxy.test:3128/\"\nHTTPS_PROXY=\"http://proxy.test:3128/\"\n";
  auto bypass = [](const std::string& list) {
    return "no_proxy=\"localhost,127.0.0.1,::1," + list + "\"\nNO_PROXY=\"localhost,127.0.0.1,::1," + list + "\"\n";
  };
  const fs::path environment = proxyRoot_ / "etc" / "environment";
  const std::vector<Case> cases = {
      {.what = "credentials, proxies and a bypass",
       .answer = R"({"host":"proxy.test","username":"proxy user","password":"s3cret","port":3128,)"
                 R"("excluded":" a.test, *.b.test ,,"})",
       .changes = with({kItems[0], kItems[1], kItems[2], kItems[3]}, with(kSet, {"bypass-domains|a.test|*.b.test"})),
       .items = 4,
       .environment = kHttp + kHttps + bypass("a.test,*.b.test")},
      {.what = "the same account again: its items stay, the proxies are set again",
       .answer =
           R"({"host":"proxy.test","username":"proxy user","password":"changed","port":3128,"excluded":"a.test"})",
       .changes = with({kItems[0], kItems[1], kItems[2], kItems[3]}, with(kSet, {"bypass-domains|a.test"})),
       .logged = kFailures,
       .items = 4},
      {.what = "no bypass entry left: the bypass stays as it was",
       .answer = R"({"host":"proxy.test","username":"","password":"","port":3128,"excluded":" , "})",
       .changes = kSet,
       .items = 4,
       .environment = bypass("a.test") + kHttp + kHttps},
      {.what = "no host: both proxies off",
       .answer = R"({"host":"","username":"","password":"","port":0,"excluded":"a.test"})",
       .changes = {"web-proxy-off", "secure-web-proxy-off"},
       .items = 4,
       .environment = bypass("a.test")},
      {.what = "a task the server gives no password: nothing runs",
       .answer = R"({"host":"proxy.test","username":"","password":"","port":3128,"excluded":""})",
       .taskPassword = "PASSWORD_ERROR",
       .message = "Failed to update proxy settings",
       .items = 4},
      {.what = "no account: no items",
       .answer = R"({"host":"proxy.test","username":"","password":"pw","port":3128,"excluded":""})",
       .changes = kSet,
       .items = 4},
      {.what = "the interfaces cannot be listed: the credentials are stored first, no proxy is set",
       .answer = R"({"host":"proxy.test","username":"second","password":"pw","port":3128,"excluded":""})",
       .interfaces = std::nullopt,
       .message = "Could not configure proxy: failed to get interface display names",
       .changes = {"credential|M|second|tarvish_proxy|http|proxy.test|3128|none",
                   "credential|M|second|tarvish_proxy|htsx|proxy.test|3128|none",
                   "credential|M|second|default|http|proxy.test|3128|http|proxy.test (second)",
                   "credential|M|second|default|htsx|proxy.test|3128|http|proxy.test (second)"},
       .logged = {"error Error trying to get interface display names"},
       .items = 8},
      {.what = "no interface at all is no failure",
       .answer = R"({"host":"proxy.test","username":"","password":"","port":3128,"excluded":""})",
       .interfaces = std::vector<std::string>{},
       .changes = kSet,
       .items = 8},
      {.what = "a change that fails does not hold up the next, and fails the task",
       .answer = R"({"host":"proxy.test","username":"","password":"","port":3128,"excluded":"a.test"})",
       .message = "Failed to update proxy settings",
       .changes = with(kSet, {"bypass-domains|a.test"}),
       .items = 8,
       .before =
           [&] {
             // apt's configuration cannot be written: the two proxies fail, the bypass goes in.
             fs::remove_all(proxyRoot_ / "etc" / "apt");
             std::ofstream(proxyRoot_ / "etc" / "apt") << "no folder";
           }},
  };
  std::size_t seen = 0;
  for (const auto& c : cases) {
    if (c.before) c.before();
    interfaceNames_ = c.interfaces;
    server_.taskPassword = c.taskPassword;
    server_.answer(url, c.answer);
    testing::LogLines log;
    EXPECT_EQ(message(fetching("updateproxy", url)), c.message) << c.what;
    const auto runs = MachineProxyRuns::of(tools_.sudoRuns(), proxyScript_.string());
    EXPECT_EQ(
        std::vector<std::string>(runs.begin() + static_cast<std::ptrdiff_t>(std::min(seen, runs.size())), runs.end()),
        c.changes)
        << c.what;
    seen = runs.size();
    std::vector<std::string> logged;
    std::istringstream lines(log.text());
    for (std::string line; std::getline(lines, line);)
      if (line.find("failed to set") != std::string::npos || line.find("interface display names") != std::string::npos)
        logged.push_back(line);
    EXPECT_EQ(logged, c.logged) << c.what;
    std::size_t items = 0;
    if (fs::exists(proxyRoot_ / "etc" / "oblanto" / "proxy-credentials"))
      for ([[maybe_unused]] const auto& entry :
           fs::directory_iterator(proxyRoot_ / "etc" / "oblanto" / "proxy-credentials"))
        ++items;
    EXPECT_EQ(items, c.items) << c.what;
    if (c.environment) {
      EXPECT_EQ(readText(environment), *c.environment) << c.what;
    }
  }
  // The proxy's password reaches root's store on the script's input alone; sudo was given the
  // task's password every time.
  EXPECT_EQ(readText(tools_.path("sudo.log")).find("s3cret"), std::string::npos);
  for (const auto& given : tools_.passwordsGiven()) EXPECT_EQ(given, "Right horse 42");
  std::size_t holdingIt = 0;
  for (const auto& entry : fs::directory_iterator(proxyRoot_ / "etc" / "oblanto" / "proxy-credentials")) {
    EXPECT_EQ(modeOf(entry.path()), 0600u);
    if (readText(entry.path()).find("\npassword=s3cret\n") != std::string::npos) ++holdingIt;
  }
  EXPECT_EQ(holdingIt, 4u) << "the first password stays in the four items of its account";
}

// Whether something takes TCP connections on the loopback port.
bool acceptsConnections(int port) {
  const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool connected = ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(socket);
  return connected;
}

// An origin in a network namespace of its own (Qt never sends loopback through a proxy),
// reached through tinyproxy on loopback, which asks for basic authentication.
TEST_F(MachineFetchTasks, TheNextDownloadPassesTheProxyWithItsCredentialsAndTheBypassGoesDirect) {
  const std::string tag = std::to_string(::getpid() % 100000);
  const std::string ns = "m2o" + tag, host = "v" + tag + "h", peer = "v" + tag + "p";
  const int octet = 1 + ::getpid() % 250;
  const std::string hostIp = "10.213." + std::to_string(octet) + ".1",
                    originIp = "10.213." + std::to_string(octet) + ".2";
  if (run("ip netns add " + ns + " 2>/dev/null") != 0) GTEST_SKIP() << "no network namespaces here";
  struct Cleanup {
    std::string ns, host;
    ~Cleanup() { std::system(("ip link del " + host + " 2>/dev/null; ip netns del " + ns + " 2>/dev/null").c_str()); }
  } cleanup{ns, host};
  ASSERT_EQ(run("ip link add " + host + " type veth peer name " + peer + " && ip link set " + peer + " netns " + ns +
                " && ip addr add " + hostIp + "/30 dev " + host + " && ip link set " + host + " up && ip netns exec " +
                ns + " ip addr add " + originIp + "/30 dev " + peer + " && ip netns exec " + ns + " ip link set " +
                peer + " up && ip netns exec " + ns + " ip link set lo up"),
            0);
  Child origin, tinyproxy;
  origin.process.start(
      "ip", {"netns", "exec", QString::fromStdString(ns), "python3",
             OBLANTO_SOURCE_DIR "/tests/tasks/machine/echo_origin.py", QString::fromStdString(originIp), "8080"});
  const int port = 20000 + ::getpid() % 20000;
  std::ofstream(dir_ / "tinyproxy.conf") << "Port " << port << "\nListen 127.0.0.1\nTimeout 30\nBasicAuth user s3cret\n"
                                         << "Allow 127.0.0.1\nLogLevel Info\nMaxClients 10\n";
  tinyproxy.process.start("tinyproxy", {"-d", "-c", QString::fromStdString((dir_ / "tinyproxy.conf").string())});
  ASSERT_TRUE(tinyproxy.process.waitForStarted(10000));
  // tinyproxy takes its port a while after it started, longer on a loaded machine.
  ASSERT_TRUE(waitFor([&] { return acceptsConnections(port); }, 2400)) << "tinyproxy does not listen on " << port;

  auto get = [&](const std::string& url) {
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(QString::fromStdString(url)));
    request.setTransferTimeout(20000);
    QNetworkReply* reply = network.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const std::string body = reply->readAll().toStdString();
    reply->deleteLater();
    return body;
  };
  const std::string originUrl = "http://" + originIp + ":8080/content";
  ASSERT_TRUE(waitFor([&] { return !get(originUrl).empty(); }, 2400)) << "the origin does not answer";
  EXPECT_EQ(get(originUrl).find("Via:"), std::string::npos);

  const std::string url = "https://manage.test/proxy";
  server_.answer(url, R"({"host":"127.0.0.1","username":"user","password":"s3cret","port":)" + std::to_string(port) +
                          R"(,"excluded":""})");
  ASSERT_EQ(message(fetching("updateproxy", url)), "Updated proxy settings.");
  const std::string proxied = get(originUrl);
  EXPECT_NE(proxied.find("(tinyproxy/"), std::string::npos) << proxied;  // "Via: 1.1 <host> (tinyproxy/1.11.1)"

  server_.answer(url, R"({"host":"127.0.0.1","username":"user","password":"s3cret","port":)" + std::to_string(port) +
                          R"(,"excluded":")" + originIp + R"("})");
  ASSERT_EQ(message(fetching("updateproxy", url)), "Updated proxy settings.");
  EXPECT_EQ(get(originUrl).find("Via:"), std::string::npos);
}

// ---- RFID and displays -------------------------------------------------------------------------

TEST_F(MachineFetchTasks, RfidSettingsAreStoredThenTheReaderIsReconfigured) {
  const std::string url = "https://manage.test/rfid";
  settings::RFIDReaderRange.set(100);
  server_.answer(url, R"({"rfid_active":true,"reader_range":42,"enable_buzzer":false,"serial_port":null})");
  EXPECT_EQ(message(fetching("updaterfidsettings", url)), "Reconfigured rfid");
  EXPECT_TRUE(settings::RFIDReaderActive.get());
  EXPECT_EQ(settings::RFIDReaderRange.get(), 42);
  EXPECT_FALSE(settings::RFIDReaderBuzzer.get());
  EXPECT_EQ(settings::RFIDReaderPort.get(), std::nullopt);
  EXPECT_EQ(rfidReconfigured_, 1);

  server_.answer(url, "{}");
  EXPECT_EQ(message(fetching("updaterfidsettings", url)), "Reconfigured rfid");
  EXPECT_EQ(settings::RFIDReaderRange.get(), 42);
  EXPECT_EQ(rfidReconfigured_, 2);

  for (const char* bad : {R"({"reader_range":"42"})", "not json"}) {
    server_.answer(url, bad);
    EXPECT_EQ(message(fetching("updaterfidsettings", url)), "Failed to request rfid settings") << bad;
  }
  server_.answer(url, "{}", 404);
  EXPECT_EQ(message(fetching("updaterfidsettings", url)), "Failed to request rfid settings");
  EXPECT_EQ(rfidReconfigured_, 2);
}

TEST_F(MachineFetchTasks, DisplaySettingsReachTheDisplaysTheirIdsName) {
  const std::string url = "https://manage.test/displays";
  const std::string id = displayUuid("", "DUMMY0");
  server_.answer(url, json({{"display_0_id", id},
                            {"display_0_width", "1280"},
                            {"display_0_height", "720"},
                            {"display_0_refreshrate", "60"},
                            {"display_9_id", "00000000-0000-5000-8000-000000000000"},
                            {"display_9_width", "800"},
                            {"display_9_height", "600"},
                            {"display_9_refreshrate", "60"}})
                          .dump());
  EXPECT_EQ(message(fetching("updatedisplays", url)), "Displays configured");
  EXPECT_EQ(displayBackend_.displays[0].current, 1u);

  // "_id" in the middle of a key counts; a mode no display has fails the task.
  server_.answer(url, json({{"screen_width", "1920"},
                            {"screen_height", "1200"},
                            {"screen_refreshrate", "60"},
                            {"screen_identifier", id}})
                          .dump());
  EXPECT_EQ(message(fetching("updatedisplays", url)), "Failed to configure one or more displays");
  server_.answer(url, R"({"display_0_id": 7})");
  EXPECT_EQ(message(fetching("updatedisplays", url)), "Displays configured");
  server_.answer(url, "[1]");
  EXPECT_EQ(message(fetching("updatedisplays", url)), "Failed to request display settings");
}

// ---- VPN ---------------------------------------------------------------------------------------

class VpnTasks : public MachineFetchTasks {
 protected:
  std::string archive(const std::string& build) {
    const auto src = dir_ / "archive-src";
    fs::remove_all(src);
    fs::create_directories(src);
    EXPECT_EQ(run("cd '" + src.string() + "' && " + build), 0);
    EXPECT_EQ(run("tar -czf '" + (dir_ / "vpn.tgz").string() + "' -C '" + src.string() + "' ."), 0);
    return readText(dir_ / "vpn.tgz");
  }
  std::vector<SystemBusMock::Call> callsOf(const std::string& method) {
    std::vector<SystemBusMock::Call> out;
    for (auto& call : mock_.calls(SystemBusMock::systemd()))
      if (call.method == method) out.push_back(call);
    return out;
  }
};

TEST_F(VpnTasks, AConfigurationArchiveIsUnpackedForThePlayerAlone) {
  const std::string url = "https://manage.test/vpn";
  settings::playerHasVpnConfiguration.set(false);
  server_.answer(url,
                 archive("mkdir SERIAL1 && printf 'client\\ndev tun\\nca ca.crt\\n' > SERIAL1/SERIAL1.ovpn && echo "
                         "KEY > SERIAL1/ca.crt"));
  EXPECT_EQ(message(fetching("vpnconfig", url)), "Successfully updated VPN config");
  const auto support = *HBFileManagementHelper::applicationSupportDirectory();
  const std::string good = "client\ndev tun\nca ca.crt\n";
  EXPECT_EQ(readText(support / "VPN" / "SERIAL1" / "SERIAL1.ovpn"), good);
  EXPECT_EQ(modeOf(support / "VPN" / "SERIAL1" / "ca.crt"), 0600u);
  EXPECT_EQ(modeOf(support / "VPN"), 0700u);
  EXPECT_EQ(modeOf(support / "tmpFiles" / "vpnconfig.tgz"), 0600u);
  EXPECT_TRUE(settings::playerHasVpnConfiguration.get());

  // Archives that reach outside, configurations that root's openvpn would run code for however
  // they are quoted, or that name what the archive does not hold: nothing changes.
  for (const char* hostile :
       {"ln -s /etc SERIAL1x", "mkdir SERIAL1 && printf 'client\\nup /bin/sh\\n' > SERIAL1/SERIAL1.ovpn",
        "mkdir SERIAL1 && printf '\"script-security\" 2\\n'\"'\"'up'\"'\"' /x.sh\\n' > SERIAL1/SERIAL1.ovpn",
        "mkdir SERIAL1 && printf 'config /etc/openvpn/x.conf\\n' > SERIAL1/SERIAL1.ovpn",
        "mkdir SERIAL1 && printf 'config more.conf\\n' > SERIAL1/SERIAL1.ovpn && printf 'plugin x.so\\n' > "
        "SERIAL1/more.conf",
        "mkdir SERIAL1 && printf 'client\\nca missing.crt\\n' > SERIAL1/SERIAL1.ovpn",
        "mkdir SERIAL1 && printf 'plugin /tmp/x.so\\n' > SERIAL1/other.conf"}) {
    server_.answer(url, archive(hostile));
    const auto result = message(fetching("vpnconfig", url));
    EXPECT_TRUE(result.starts_with("Error updating VPN config: ")) << hostile << ": " << result;
    EXPECT_EQ(readText(support / "VPN" / "SERIAL1" / "SERIAL1.ovpn"), good);
  }
  server_.answer(url, "not an archive");
  EXPECT_TRUE(message(fetching("vpnconfig", url)).starts_with("Error updating VPN config: not a readable archive"));
  server_.answer(url, "");
  EXPECT_EQ(message(fetching("vpnconfig", url)), "Error updating VPN config: could not read data");
  EXPECT_EQ(message(fetching("vpnconfig", "http://vpn.test/config")), "Error updating VPN config: could not read data");
  EXPECT_FALSE(server_.asked("http://vpn.test/config"));
}

TEST_F(VpnTasks, AFailedSudoRulesUpdateFailsTheTaskUnlessTheRulesAreInPlace) {
  const std::string url = "https://manage.test/vpn";
  server_.answer(url, archive("mkdir SERIAL1 && echo client > SERIAL1/SERIAL1.ovpn"));
  // The sudo rules script of the build tree refuses to run outside sudo; sudo -l then decides.
  std::ofstream(tools_.path("sudo-l.status")) << 1;
  const auto refused = message(fetching("vpnconfig", url));
  EXPECT_TRUE(refused.starts_with("Error updating VPN config: could not update Sudoers: ")) << refused;
  fs::remove(tools_.path("sudo-l.status"));
  EXPECT_EQ(message(fetching("vpnconfig", url)), "Successfully updated VPN config");
}

TEST_F(VpnTasks, RootsCheckedCopyIsWhatTheUnitReadsAndItsFoldersAreFixed) {
  const auto support = *HBFileManagementHelper::applicationSupportDirectory();
  settings::playerVpnIsRunning.set(false);
  EXPECT_EQ(message(task("enablevpn")), "Could not start VPN: Error finding VPN config file");
  const auto player = support / "VPN" / "SERIAL1";
  fs::create_directories(player / "keys");
  const std::string config = "client\ndev tun\nca keys/ca.crt\nconfig more.conf\n";
  std::ofstream(player / "SERIAL1.ovpn") << config;
  std::ofstream(player / "keys" / "ca.crt") << "CA\n";
  std::ofstream(player / "more.conf") << "verb 3\n";
  std::ofstream(player / "unnamed.key") << "not named, not copied\n";

  EXPECT_EQ(message(task("enablevpn")), "VPN started!");
  EXPECT_EQ(vpnStopsCancelled_, 2);
  EXPECT_TRUE(settings::playerVpnIsRunning.get());
  // Root's copy: the configuration under the unit's one name, and just the files it names.
  EXPECT_EQ(readText(vpnCopy_ / "oblanto.ovpn"), config);
  EXPECT_EQ(readText(vpnCopy_ / "keys" / "ca.crt"), "CA\n");
  EXPECT_EQ(readText(vpnCopy_ / "more.conf"), "verb 3\n");
  EXPECT_FALSE(fs::exists(vpnCopy_ / "unnamed.key"));
  EXPECT_EQ(modeOf(vpnCopy_), 0700u);
  const auto installed = dir_ / "systemd" / kVpnUnitName;
  const std::string unit = readText(installed);
  EXPECT_EQ(unit, readText(support / "tmpFiles" / kVpnUnitName));
  EXPECT_NE(unit.find("\nWorkingDirectory=" + vpnCopy_.string() + "\n"), std::string::npos);
  EXPECT_NE(unit.find("\nStandardOutput=append:" + (vpnOutput_ / "oblanto_vpn.out").string() + "\n"),
            std::string::npos);
  EXPECT_EQ(unit.find(support.string()), std::string::npos) << "nothing of the player's folders in root's unit";
  // systemd's own check of the unit: it knows every key and reads every value.
  run("systemd-analyze verify --man=no '" + installed.string() + "' > '" + (dir_ / "verify").string() + "' 2>&1");
  const std::string verdict = readText(dir_ / "verify");
  for (const char* complaint : {"Unknown key", "Unknown section", "Failed to parse", "Invalid", "bad-setting"})
    EXPECT_EQ(verdict.find(complaint), std::string::npos) << verdict;
  ASSERT_EQ(callsOf("StartUnit").size(), 1u);
  EXPECT_EQ(callsOf("StartUnit")[0].arguments.at(0).toString().toStdString(), kVpnUnitName);

  // A line added to the player's copy later is checked at the next start, however it is
  // quoted: refused, root's copy stays as it was and nothing starts.
  struct stat before {};
  ::stat(installed.c_str(), &before);
  std::ofstream(player / "more.conf", std::ios::app) << "\"script-security\" 2\n'up' /bin/sh\n";
  const std::string refused = message(task("enablevpn"));
  EXPECT_TRUE(refused.starts_with("Could not start VPN: ")) << refused;
  EXPECT_NE(refused.find("not accepted"), std::string::npos) << refused;
  EXPECT_EQ(readText(vpnCopy_ / "more.conf"), "verb 3\n");
  EXPECT_EQ(callsOf("StartUnit").size(), 1u);

  // A good change is copied; the unit, unchanged, is not written again.
  std::ofstream(player / "more.conf") << "verb 4\n";
  EXPECT_EQ(message(task("enablevpn")), "VPN started!");
  EXPECT_EQ(readText(vpnCopy_ / "more.conf"), "verb 4\n");
  struct stat after {};
  ::stat(installed.c_str(), &after);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);

  // The install script refuses a unit of any other form.
  std::ofstream(dir_ / "evil.service") << std::string(unit).replace(unit.find("--script-security 1"), 19,
                                                                    "--script-security 3");
  const std::string script = std::string(OBLANTO_BINARY_DIR) + "/share/oblanto/scripts/installOpenVPN.sh";
  EXPECT_NE(run("/bin/sh '" + script + "' '" + installed.string() + "' '" + (dir_ / "evil.service").string() + "' '" +
                (player / "SERIAL1.ovpn").string() + "' 2>/dev/null"),
            0);
  EXPECT_EQ(readText(installed), unit);

  EXPECT_EQ(message(task("disablevpn")), "VPN stopped.");
  EXPECT_FALSE(settings::playerVpnIsRunning.get());
  EXPECT_EQ(callsOf("StopUnit").size(), 1u);
  // Not started by the player: not stopped by it.
  EXPECT_EQ(message(task("disablevpn")), "VPN stopped.");
  EXPECT_EQ(callsOf("StopUnit").size(), 1u);
}

// Root reads the player's files with the player's user's rights: a link to a file only root may
// read gives nothing, and neither does a path outside the player's folder.
TEST_F(VpnTasks, TheInstallScriptReadsThePlayersFilesAsThePlayersUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to read as another user";
  const auto player = dir_ / "player";
  fs::create_directories(player);
  std::ofstream(player / "client.ovpn") << "dev tun\nca ca.crt\n";
  std::ofstream(player / "ca.crt") << "CA\n";
  std::ofstream(dir_ / "secret") << "root's own\n";
  ::chmod((dir_ / "secret").c_str(), 0600);
  ASSERT_EQ(::chown(player.c_str(), 65534, 65534), 0);
  ::chmod(dir_.path().c_str(), 0755);
  const auto unit = dir_ / "unit.service";
  std::ofstream(unit) << *renderVpnUnit(VpnUnitPaths{vpnCopy_.string(), vpnOutput_.string()});
  const std::string script = std::string(OBLANTO_BINARY_DIR) + "/share/oblanto/scripts/installOpenVPN.sh";
  auto install = [&] {
    return run("OBLANTO_VPN_READER=65534:65534 /bin/sh '" + script + "' '" + (dir_ / "installed.service").string() +
               "' '" + unit.string() + "' '" + (player / "client.ovpn").string() + "' 2>'" + (dir_ / "why").string() +
               "'");
  };
  ASSERT_EQ(install(), 0) << readText(dir_ / "why");
  EXPECT_EQ(readText(vpnCopy_ / "ca.crt"), "CA\n");

  fs::remove(player / "ca.crt");
  fs::create_symlink(dir_ / "secret", player / "ca.crt");
  EXPECT_NE(install(), 0);
  EXPECT_NE(readText(dir_ / "why").find("cannot be read"), std::string::npos) << readText(dir_ / "why");
  EXPECT_EQ(readText(vpnCopy_ / "ca.crt"), "CA\n");
  for (const auto& entry : fs::recursive_directory_iterator(dir_ / "etc"))
    if (entry.is_regular_file()) {
      EXPECT_NE(readText(entry.path()), "root's own\n") << entry.path();
    }
}

// The unit's own command line, run in one network namespace on root's copy of the configuration
// the task unpacked, reaches an OpenVPN server in another: a ping goes through the tunnel.
TEST_F(VpnTasks, TheUnitsClientReachesARealServerThroughTheTunnel) {
  const std::string tag = std::to_string(::getpid() % 100000);
  const std::string server = "m2s" + tag, client = "m2c" + tag;
  const int octet = 1 + ::getpid() % 250;
  const std::string link = "10.216." + std::to_string(octet), tunnel = "10.217." + std::to_string(octet);
  if (run("ip netns add " + server + " 2>/dev/null") != 0 || !fs::exists("/dev/net/tun"))
    GTEST_SKIP() << "no namespaces or tun";
  struct Cleanup {
    std::string a, b;
    ~Cleanup() { std::system(("ip netns del " + a + " 2>/dev/null; ip netns del " + b + " 2>/dev/null").c_str()); }
  } cleanup{server, client};
  ASSERT_EQ(run("ip netns add " + client + " && ip link add m2s" + tag + "x type veth peer name m2c" + tag +
                "x && ip link set m2s" + tag + "x netns " + server + " && ip link set m2c" + tag + "x netns " + client +
                " && ip netns exec " + server + " ip addr add " + link + ".1/30 dev m2s" + tag + "x && ip netns exec " +
                server + " ip link set m2s" + tag + "x up && ip netns exec " + client + " ip addr add " + link +
                ".2/30 dev m2c" + tag + "x && ip netns exec " + client + " ip link set m2c" + tag + "x up"),
            0);
  ASSERT_EQ(run("openvpn --genkey secret '" + (dir_ / "static.key").string() + "' 2>/dev/null"), 0);
  std::ofstream(dir_ / "server.conf") << "dev tun\nifconfig " << tunnel << ".1 " << tunnel << ".2\nsecret "
                                      << (dir_ / "static.key").string() << "\ncipher AES-256-CBC\nverb 3\n";
  const std::string url = "https://manage.test/vpn";
  server_.answer(
      url, archive("mkdir SERIAL1 && cp '" + (dir_ / "static.key").string() +
                   "' SERIAL1/static.key && printf 'dev tun\\nremote " + link + ".1\\nifconfig " + tunnel + ".2 " +
                   tunnel + ".1\\nsecret static.key\\ncipher AES-256-CBC\\nverb 3\\n' > SERIAL1/SERIAL1.ovpn"));
  ASSERT_EQ(message(fetching("vpnconfig", url)), "Successfully updated VPN config");
  // Root's copy made and the unit put in place, as a start does.
  ASSERT_EQ(message(task("enablevpn")), "VPN started!");

  // The unit's working folder and command line, as systemd would run them.
  const std::string unit = readText(dir_ / "systemd" / kVpnUnitName);
  auto value = [&](const std::string& key) {
    const auto at = unit.find("\n" + key + "=") + key.size() + 2;
    return unit.substr(at, unit.find('\n', at) - at);
  };
  Child serverVpn, clientVpn;
  serverVpn.process.start("ip", {"netns", "exec", QString::fromStdString(server), "openvpn", "--config",
                                 QString::fromStdString((dir_ / "server.conf").string())});
  QStringList argv = QString::fromStdString(value("ExecStart")).split(' ');
  argv.prepend(QString::fromStdString(client));
  argv.prepend("exec");
  argv.prepend("netns");
  clientVpn.process.setWorkingDirectory(QString::fromStdString(value("WorkingDirectory")));
  clientVpn.process.start("ip", argv);
  ASSERT_TRUE(clientVpn.process.waitForStarted(10000));
  EXPECT_TRUE(waitFor(
      [&] { return run("ip netns exec " + client + " ping -c 1 -W 1 " + tunnel + ".1 >/dev/null 2>&1") == 0; }, 1200))
      << clientVpn.process.readAll().toStdString();
}

// ---- self-update -------------------------------------------------------------------------------

TEST(UpdatePercent, WholePercentsHalvesAwayFromZero) {
  EXPECT_EQ(updatePercent(0.4444), 44);
  EXPECT_EQ(updatePercent(0.125), 13);
  EXPECT_EQ(updatePercent(0.0), 0);
  EXPECT_EQ(updatePercent(1.0), 100);
  EXPECT_EQ(updatePercent(0.005), 1);
}

class PlayerUpdate : public MachineFetchTasks {
 protected:
  void SetUp() override {
    MachineFetchTasks::SetUp();
    fs::create_directories(site_);
    ASSERT_EQ(run("openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out '" +
                  (dir_ / "publisher.key").string() + "' 2>/dev/null && openssl pkey -in '" +
                  (dir_ / "publisher.key").string() + "' -pubout -out '" + (dir_ / "publisher.pem").string() + "'"),
              0);
    files_.process.start(
        "python3", {OBLANTO_SOURCE_DIR "/tests/tasks/machine/file_server.py", QString::fromStdString(site_.string())});
    ASSERT_TRUE(files_.process.waitForReadyRead(10000));
    base_ = "http://127.0.0.1:" + files_.process.readLine().trimmed().toStdString();
  }
  // A release archive as the publisher builds it, with GNU tar and bzip2, signed.
  void publish(const std::string& version, const std::string& folder = "release") {
    const auto app = dir_ / "build" / "oblanto.app";
    fs::remove_all(dir_ / "build");
    fs::create_directories(app / "bin");
    fs::create_directories(app / "share" / "oblanto");
    std::ofstream(app / "bin" / "oblanto") << "#!/bin/sh\necho " << version << "\n";
    fs::permissions(app / "bin" / "oblanto", fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
    std::ofstream(app / "share" / "oblanto" / "version.json") << R"({"version":")" << version << R"("})";
    fs::create_directories(site_ / folder);
    const auto archive = site_ / folder / "oblanto.app.tbz";
    ASSERT_EQ(run("tar -cjf '" + archive.string() + "' -C '" + (dir_ / "build").string() + "' oblanto.app"), 0);
    ASSERT_EQ(run("openssl dgst -sha256 -sign '" + (dir_ / "publisher.key").string() + "' -out '" + archive.string() +
                  ".sig' '" + archive.string() + "'"),
              0);
  }
  std::string update(const std::string& folder, int done = 0) {
    return task("updateplayer", {{"definition", {{"baseUrl", base_ + "/" + folder}}}}, done);
  }
  // A release archive signed by the publisher, written entry by entry, with one entry as no
  // publisher's tar writes it.
  void publishCrafted(const std::string& folder, const std::string& entry) {
    fs::create_directories(site_ / folder);
    const auto archive = site_ / folder / "oblanto.app.tbz";
    const std::string script = R"(
import io, sys, tarfile
def add(t, name, data=b"", **fields):
    info = tarfile.TarInfo(name)
    info.size = len(data)
    info.mode = 0o755
    for key, value in fields.items(): setattr(info, key, value)
    t.addfile(info, io.BytesIO(data) if data else None)
with tarfile.open(sys.argv[1], "w:bz2") as t:
    add(t, "oblanto.app/bin/oblanto", b"#!/bin/sh\n")
    add(t, "oblanto.app/share/oblanto/version.json", b'{"version":"4.0"}')
    entry = sys.argv[2]
    if entry == "parent": add(t, "oblanto.app/../../escaped", b"x")
    if entry == "symlink": add(t, "oblanto.app/share/data", type=tarfile.SYMTYPE, linkname="/etc")
    if entry == "hardlink": add(t, "oblanto.app/bin/passwd", type=tarfile.LNKTYPE, linkname="/etc/passwd")
    if entry == "absolute": add(t, "/tmp/oblanto-escaped", b"x")
)";
    std::ofstream(dir_ / "craft.py") << script;
    ASSERT_EQ(run("python3 '" + (dir_ / "craft.py").string() + "' '" + archive.string() + "' " + entry), 0) << entry;
    ASSERT_EQ(run("openssl dgst -sha256 -sign '" + (dir_ / "publisher.key").string() + "' -out '" + archive.string() +
                  ".sig' '" + archive.string() + "'"),
              0);
  }
  Child files_;  // the publisher's site
  fs::path site_ = dir_ / "site";
  std::string base_;
};

TEST_F(PlayerUpdate, ASignedReleaseIsStagedThenStartedOnceTheServerDroppedTheTask) {
  publish("2.0.1");
  const std::string uuid = update("release");
  ASSERT_EQ(message(uuid), "installed new player successfully");
  auto stored = handler_->storedTask(uuid);
  EXPECT_EQ(static_cast<const UpdatePlayerTask&>(*stored).percent, 100.0);
  EXPECT_EQ(fs::read_symlink(dir_ / "opt" / "next"), fs::path("releases/2.0.1"));
  EXPECT_EQ(modeOf(dir_ / "opt" / "releases" / "2.0.1" / "bin" / "oblanto"), 0755u);
  EXPECT_FALSE(fs::exists(dir_ / "opt" / "current"));
  EXPECT_EQ(restarts_, 0);

  // The server's next complete list no longer holds it: the switch, then the end; no download.
  fs::create_directories(dir_ / "opt" / "releases" / "1.0");
  fs::create_directory_symlink("releases/1.0", dir_ / "opt" / "current");
  const auto requestsBefore = readText(site_ / "requests.log");
  handler_->handleTasks({}, true);
  ASSERT_TRUE(waitFor([&] { return restarts_ == 1; }));
  EXPECT_EQ(fs::read_symlink(dir_ / "opt" / "current"), fs::path("releases/2.0.1"));
  EXPECT_EQ(fs::read_symlink(dir_ / "opt" / "previous"), fs::path("releases/1.0"));
  EXPECT_EQ(readText(site_ / "requests.log"), requestsBefore);
}

TEST_F(PlayerUpdate, TamperedUnsignedCutOrMissingReleasesChangeNothing) {
  publish("3.0", "tampered");
  { std::ofstream(site_ / "tampered" / "oblanto.app.tbz", std::ios::app) << "x"; }
  publish("3.0", "unsigned");
  fs::remove(site_ / "unsigned" / "oblanto.app.tbz.sig");
  publish("3.0", "otherkey");
  ASSERT_EQ(run("openssl genpkey -algorithm RSA -out '" + (dir_ / "other.key").string() +
                "' 2>/dev/null && openssl dgst "
                "-sha256 -sign '" +
                (dir_ / "other.key").string() + "' -out '" + (site_ / "otherkey" / "oblanto.app.tbz.sig").string() +
                "' '" + (site_ / "otherkey" / "oblanto.app.tbz").string() + "'"),
            0);
  for (const char* folder : {"tampered", "unsigned", "otherkey"})
    EXPECT_EQ(message(update(folder)), "Error while trying to update player, new app is not valid") << folder;
  const std::string missing = message(update("missing"));
  EXPECT_TRUE(missing.starts_with("Download failed: the server answered with status 404")) << missing;
  const std::string cut = message(update("cut"));
  EXPECT_TRUE(cut.starts_with("Download failed: ")) << cut;
  // Not a player inside, though signed.
  fs::create_directories(dir_ / "build" / "other");
  std::ofstream(dir_ / "build" / "other" / "x") << "x";
  fs::create_directories(site_ / "noplayer");
  ASSERT_EQ(run("tar -cjf '" + (site_ / "noplayer" / "oblanto.app.tbz").string() + "' -C '" +
                (dir_ / "build").string() + "' other && openssl dgst -sha256 -sign '" +
                (dir_ / "publisher.key").string() + "' -out '" + (site_ / "noplayer" / "oblanto.app.tbz.sig").string() +
                "' '" + (site_ / "noplayer" / "oblanto.app.tbz").string() + "'"),
            0);
  EXPECT_EQ(message(update("noplayer")), "Error while trying to update player, new app is not valid");
  EXPECT_FALSE(fs::exists(dir_ / "opt" / "next"));
  EXPECT_FALSE(fs::exists(dir_ / "opt" / "releases" / "3.0"));
  // A failed update has no second phase.
  handler_->handleTasks({}, true);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(restarts_, 0);
}

// Signed by the publisher, yet no release to take: one older than the running 1.0.0 or the same,
// and archives with an entry that lands outside the release or points elsewhere.
TEST_F(PlayerUpdate, ReleasesNotNewerAndEntriesLeadingOutOfTheReleaseAreRefused) {
  for (const char* version : {"0.9.9", "1.0.0", "1.0"}) {
    publish(version, version);
    EXPECT_EQ(message(update(version)), std::string("Error while trying to update player, release ") + version +
                                            " is not newer than the running 1.0.0");
  }
  for (const char* entry : {"parent", "symlink", "hardlink", "absolute"}) {
    publishCrafted(entry, entry);
    EXPECT_EQ(message(update(entry)), "Error while trying to update player, new app is not valid") << entry;
  }
  EXPECT_FALSE(fs::exists(dir_ / "opt" / "next"));
  EXPECT_FALSE(fs::exists(dir_ / "opt" / "releases" / "escaped"));
  EXPECT_FALSE(fs::exists("/tmp/oblanto-escaped"));
  // The same archive without the odd entry is a release; nothing of the refused ones is left.
  publishCrafted("plain", "none");
  EXPECT_EQ(message(update("plain")), "installed new player successfully");
  std::vector<std::string> releases;
  for (const auto& entry : fs::directory_iterator(dir_ / "opt" / "releases"))
    releases.push_back(entry.path().filename().string());
  EXPECT_EQ(releases, std::vector<std::string>{"4.0"});
}

// A unit that would start the old player again: the task fails and says why before anything is
// downloaded, and a release staged before the unit changed is not made current.
TEST_F(PlayerUpdate, AReleaseTheUnitWouldNotStartIsNoUpdate) {
  publish("2.0.1");
  startRefusal_ = "the player's unit does not start the launcher oblanto-launch.sh";
  EXPECT_EQ(message(update("release")),
            "Error while trying to update player, the new release would not start: " + *startRefusal_);
  EXPECT_FALSE(fs::exists(site_ / "requests.log"));
  EXPECT_FALSE(fs::exists(dir_ / "opt" / "next"));

  startRefusal_.reset();
  ASSERT_EQ(message(update("release")), "installed new player successfully");
  startRefusal_ = "systemd has not loaded the player's unit as it is now";
  const int checks = startChecks_;
  handler_->handleTasks({}, true);
  ASSERT_TRUE(waitFor([&] { return startChecks_ > checks; }));
  EXPECT_EQ(restarts_, 0);
  EXPECT_FALSE(fs::exists(dir_ / "opt" / "current"));
  EXPECT_EQ(fs::read_symlink(dir_ / "opt" / "next"), fs::path("releases/2.0.1"));
}

TEST(ReleaseLauncher, ThreeStartsWithoutAVerifiedHeartbeatGoBackToThePreviousRelease) {
  testing::TempDir dir;
  const auto root = dir.path();
  for (const char* version : {"1.0", "2.0"}) {
    fs::create_directories(root / "releases" / version / "bin");
    std::ofstream(root / "releases" / version / "bin" / "oblanto") << "#!/bin/sh\necho " << version << "\n";
    fs::permissions(root / "releases" / version / "bin" / "oblanto", fs::perms::owner_all);
  }
  fs::create_directory_symlink("releases/2.0", root / "current");
  fs::create_directory_symlink("releases/1.0", root / "previous");
  const std::string launch = "OBLANTO_INSTALL_ROOT='" + root.string() +
                             "' /bin/sh '" OBLANTO_SOURCE_DIR "/packaging/scripts/oblanto-launch.sh' > '" +
                             (root / "out").string() + "' 2>/dev/null";
  for (int start = 1; start <= 3; ++start) {
    ASSERT_EQ(run(launch), 0);
    EXPECT_EQ(readText(root / "out"), "2.0\n") << start;
  }
  ASSERT_EQ(run(launch), 0);
  EXPECT_EQ(readText(root / "out"), "1.0\n");
  EXPECT_EQ(fs::read_symlink(root / "current"), fs::path("releases/1.0"));
  EXPECT_FALSE(fs::exists(root / "previous"));
  // A verified heartbeat clears the count.
  ReleaseFolders(root).clearStartAttempts();
  EXPECT_FALSE(fs::exists(root / "start-attempts"));
}

}  // namespace
}  // namespace oblanto
