// The local API's server over real sockets on loopback, called with curl and raw sockets: the
// start and stop rules, every word, hostile and slow clients, and the main-thread hop.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <initializer_list>
#include <mutex>
#include <thread>
#include <utility>

#include "api/http_api_server.h"
#include "api/model/route_word.h"
#include "api_fixture.h"
#include "base/logging/cloud_log.h"
#include "core/image/screenshot_source.h"
#include "core/main_thread_gate.h"
#include "curl_call.h"
#include "support/event_loop_wait.h"
#include "support/log_lines.h"
#include "support/stub_api_player.h"

namespace oblanto::testing {
namespace {

using namespace std::chrono_literals;

// A TCP connection to loopback, from 127.0.0.1 or another loopback address, closed at the end.
class RawClient {
 public:
  explicit RawClient(int port, const char* from = nullptr) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    if (from) {
      sockaddr_in source{};
      source.sin_family = AF_INET;
      ::inet_pton(AF_INET, from, &source.sin_addr);
      if (::bind(fd_, reinterpret_cast<sockaddr*>(&source), sizeof source) != 0) return;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~RawClient() { ::close(fd_); }
  bool connected() const { return connected_; }
  void send(const std::string& bytes) { (void)!::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
  // True once the server closed the connection (or answered and closed), within `limit`.
  bool closedWithin(std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    char buffer[4096];
    do {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(std::clamp<long>(left.count(), 0, 100))) > 0) {
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        if (n <= 0) return true;
        received_.append(buffer, static_cast<std::size_t>(n));
      }
    } while (std::chrono::steady_clock::now() < end);
    return false;
  }
  const std::string& received() const { return received_; }

 private:
  int fd_;
  bool connected_ = false;
  std::string received_;
};

// Someone else's socket on a free loopback port: the socket and the port.
std::pair<int, int> listeningSocket() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 1) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(fd);
    return {-1, 0};
  }
  return {fd, ntohs(address.sin_port)};
}

// The reports handed to the server while it lives, each "<level> <message>".
class CloudReports {
 public:
  CloudReports() {
    setCloudLogHandler([this](CloudLogReport r) {
      std::lock_guard lock(mutex_);
      taken_.push_back(std::string(toString(r.level)) + " " + r.message);
    });
  }
  ~CloudReports() { setCloudLogHandler(nullptr); }
  std::vector<std::string> taken() const {
    std::lock_guard lock(mutex_);
    return taken_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> taken_;
};

std::string url(const WebService& service, const std::string& target) {
  return "http://127.0.0.1:" + std::to_string(service.port()) + target;
}

class WebServiceServer : public ::testing::Test {
 protected:
  void SetUp() override { home_.write({}); }
  std::unique_ptr<WebService> started(WebService::Options options = {.port = 0, .address = "127.0.0.1"}) {
    auto service = std::make_unique<WebService>(options, player_);
    service->startServer();
    return service;
  }
  ApiHome home_;
  RecordingApiPlayer player_;
};

TEST_F(WebServiceServer, RunsWhileTheSettingOrTheFlingoRoleWantsIt) {
  struct Row {
    bool enabled;
    const char* role;
    bool runsAfterStart;
  } rows[] = {{false, "off", false},       {true, "off", true},     {false, "actor", true},
              {false, "controller", true}, {false, "Actor", false}, {true, "actor", true}};
  for (const Row& row : rows) {
    home_.write({.enabled = row.enabled, .flingoType = row.role});
    WebService service({.port = 0, .address = "127.0.0.1"}, player_);
    service.startServer();
    EXPECT_EQ(service.running(), row.runsAfterStart) << row.enabled << " " << row.role;
    // A stop is ignored while either condition holds.
    service.stopServer();
    EXPECT_EQ(service.running(), row.runsAfterStart) << row.enabled << " " << row.role;
    home_.write({.enabled = false, .flingoType = "off"});
    service.stopServer();
    EXPECT_FALSE(service.running());
  }
}

TEST_F(WebServiceServer, AFailedStartIsTriedAgainWhileTheConditionsHold) {
  // Someone else holds the port for a while.
  const auto [blocker, port] = listeningSocket();
  ASSERT_GE(blocker, 0);

  testing::LogLines log;
  CloudReports reports;
  WebService service({.port = port, .address = "127.0.0.1", .retryInterval = 200ms}, player_);
  service.startServer();
  EXPECT_FALSE(service.running());
  // One local line says why; the server hears of it by its own text, which no second line repeats.
  EXPECT_EQ(log.count("the local API cannot listen on port " + std::to_string(port) +
                      ": the port is taken by another program"),
            1)
      << log.text();
  EXPECT_EQ(log.count("Webservice failed to start"), 0) << log.text();
  EXPECT_THAT(reports.taken(), ::testing::Contains("failure Webservice failed to start"));
  ::close(blocker);
  ASSERT_TRUE(pollUntil([&] { return service.running(); }, 30s));
  EXPECT_EQ(curl({url(service, "/getvolume?x=1")}).status, 200);
}

TEST_F(WebServiceServer, SwitchedOnInTheSettingsFileItTriesItsPort) {
  // Off at start, then switched on by an edit of the file while the player runs: with the port
  // free it listens; with the port held by another program it says so and listens once the port
  // is free, where it never tried.
  for (const bool held : {false, true}) {
    auto [blocker, port] = listeningSocket();
    ASSERT_GE(blocker, 0);
    if (!held) {
      ::close(blocker);
      blocker = -1;
    }
    home_.write({.enabled = false});
    testing::LogLines log;
    WebService service({.port = port, .address = "127.0.0.1", .retryInterval = 200ms}, player_);
    service.startServer();
    EXPECT_FALSE(service.running());
    const std::string taken =
        "the local API cannot listen on port " + std::to_string(port) + ": the port is taken by another program";
    EXPECT_EQ(log.count(taken), 0) << log.text();

    home_.write({.enabled = true});
    if (held) {
      ASSERT_TRUE(pollUntil([&] { return log.count(taken) > 0; }, 30s)) << log.text();
      EXPECT_FALSE(service.running());
      ::close(blocker);
    }
    ASSERT_TRUE(pollUntil([&] { return service.running(); }, 30s)) << "held " << held << "\n" << log.text();
    EXPECT_EQ(curl({"http://127.0.0.1:" + std::to_string(port) + "/getvolume?x=1"}).status, 200) << held;
  }
}

TEST_F(WebServiceServer, SwitchedOffAndOnInTheSettingsFileItTriesAtOnceWhileARetryWaits) {
  auto [blocker, port] = listeningSocket();
  ASSERT_GE(blocker, 0);
  // The next try would come long after the bound of this test.
  WebService service({.port = port, .address = "127.0.0.1", .retryInterval = 1h}, player_);
  service.startServer();
  ASSERT_TRUE(service.retrying());
  ::close(blocker);

  home_.write({.enabled = false});
  ASSERT_TRUE(pollUntil([&] { return !service.retrying(); }, 30s));
  EXPECT_FALSE(service.running());
  home_.write({.enabled = true});
  ASSERT_TRUE(pollUntil([&] { return service.running(); }, 30s));
  EXPECT_EQ(curl({url(service, "/getvolume?x=1")}).status, 200);
}

TEST_F(WebServiceServer, NoRetryOnceTheAPIIsSwitchedOff) {
  const auto [blocker, port] = listeningSocket();
  ASSERT_GE(blocker, 0);
  WebService service({.port = port, .address = "127.0.0.1", .retryInterval = 100ms}, player_);
  service.startServer();
  home_.write({.enabled = false});
  service.stopServer();
  ::close(blocker);
  pollUntil([] { return false; }, 600ms);
  EXPECT_FALSE(service.running());
}

TEST_F(WebServiceServer, EveryWordIsAnsweredOverTheNetwork) {
  auto service = started();
  for (int i = 0; i <= static_cast<int>(RouteWord::listflingotargets); ++i) {
    const std::string word(toString(static_cast<RouteWord>(i)));
    for (const char* method : {"GET", "POST", "PUT"}) {
      std::vector<std::string> args{"-X", method, url(*service, "/" + word + "?x=1")};
      if (std::string(method) == "POST") args.insert(args.begin(), {"-d", "{}"});
      const CurlAnswer answer = curl(args);
      EXPECT_THAT(answer.status, ::testing::AnyOf(200, 400, 404, 500, 501)) << method << " " << word;
      EXPECT_EQ(answer.headers.find("Access-Control-Allow-Origin"), std::string::npos) << word;
      if (std::string(method) == "PUT") {
        EXPECT_EQ(answer.status, 501) << word;
      }
    }
  }
  const CurlAnswer volume = curl({url(*service, "/getvolume?x=1")});
  EXPECT_EQ(volume.status, 200);
  EXPECT_EQ(volume.body, "100.0");
}

// A picture of the screens made on the main thread, as the player's is; none until it is given one.
class MainThreadPicture final : public ScreenshotSource {
 public:
  std::optional<QImage> takeScreenshot() override {
    std::optional<QImage> taken;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&] { taken = picture; }, Qt::BlockingQueuedConnection);
    return taken;
  }
  std::optional<QImage> picture;
};

TEST_F(WebServiceServer, AFlingoActorAnswersTheScreenshotAsJpeg) {
  MainThreadPicture screens;
  home_.write({.flingoType = "actor"});
  auto service = started({.port = 0, .address = "127.0.0.1", .screenshots = &screens});
  auto call = [&](const char* path) {
    auto answer = std::async(std::launch::async, [&] { return curl({url(*service, path)}); });
    pollUntil([&] { return answer.wait_for(0ms) == std::future_status::ready; }, 30s);
    return answer.get();
  };
  EXPECT_EQ(call("/getscreenshot").status, 500);  // no picture yet
  QImage red(64, 32, QImage::Format_RGB32);
  red.fill(Qt::red);
  screens.picture = red;
  const CurlAnswer answer = call("/getScreenShot");
  ASSERT_EQ(answer.status, 200);
  EXPECT_NE(answer.headers.find("Content-Type: image/jpeg"), std::string::npos) << answer.headers;
  EXPECT_NE(answer.headers.find("Accept-Ranges: bytes"), std::string::npos) << answer.headers;
  EXPECT_EQ(answer.headers.find("Access-Control-Allow-Origin"), std::string::npos);
  const QImage decoded = QImage::fromData(QByteArray::fromStdString(answer.body), "JPEG");
  ASSERT_FALSE(decoded.isNull());
  EXPECT_EQ(decoded.size(), QSize(64, 32));
  EXPECT_GT(qRed(decoded.pixel(32, 16)), 200);
  EXPECT_LT(qGreen(decoded.pixel(32, 16)), 60);
  home_.write({.flingoType = "controller"});
  EXPECT_TRUE(pollUntil([&] { return call("/getscreenshot").status == 404; }, 30s));
}

TEST_F(WebServiceServer, HostileRequestsAreRefusedAndTheServerGoesOn) {
  auto service = started();
  struct Row {
    const char* what;
    std::vector<std::string> args;
    int status;
  } rows[] = {
      {"10 MB body", {"-H", "Content-Type: application/json", "--data-binary", "@-"}, 413},
      {"foreign Host", {"-H", "Host: evil.example:8005"}, 403},
      {"a page's Origin", {"-H", "Origin: http://example.org"}, 403},
  };
  // The 10 MB body comes from a file.
  TempDir dir;
  {
    std::ofstream big(dir / "big.json", std::ios::binary);
    big << "{\"a\":\"" << std::string(10 * 1024 * 1024, 'x') << "\"}";
  }
  rows[0].args.back() = "@" + (dir / "big.json").string();
  for (auto& row : rows) {
    std::vector<std::string> args = row.args;
    args.push_back(url(*service, "/play?name=x"));
    EXPECT_EQ(curl(args).status, row.status) << row.what;
  }
  // 1 MB of headers: refused before any handler.
  std::vector<std::string> args;
  for (int i = 0; i < 128; ++i)
    args.insert(args.end(), {"-H", "X-Filler-" + std::to_string(i) + ": " + std::string(8000, 'y')});
  args.push_back(url(*service, "/play?name=x"));
  EXPECT_THAT(curl(args).status, ::testing::AnyOf(0, 400, 431));
  EXPECT_THAT(player_.calls(), ::testing::IsEmpty());
  EXPECT_EQ(curl({url(*service, "/getvolume?x=1")}).status, 200);
}

TEST_F(WebServiceServer, OnlyAHandOverFromAPeerMayBeLarge) {
  home_.write({.enabled = true, .flingoType = "actor"});
  auto service = started();
  TempDir dir;
  auto body = [&](const char* name, std::size_t bytes) {
    std::ofstream out(dir / name, std::ios::binary);
    out << "{\"data\":\"" << std::string(bytes, 'A') << "\"}";
    return "@" + (dir / name).string();
  };
  const std::string megabyte = body("1m.json", 1 << 20);
  const std::string huge = body("70m.json", 70u << 20);
  auto post = [&](const std::string& data, const std::string& path, std::vector<std::string> more = {}) {
    std::vector<std::string> args{"-H", "Content-Type: application/json", "--data-binary", data};
    args.insert(args.end(), more.begin(), more.end());
    args.push_back(url(*service, path));
    return curl(args, 60).status;
  };
  // A megabyte reaches the hand-over (which finds nothing to show in it), not any other word.
  EXPECT_EQ(post(megabyte, "/flingo"), 400);
  ASSERT_EQ(player_.calls().size(), 1u);
  EXPECT_TRUE(player_.calls()[0].starts_with("flingo "));
  EXPECT_EQ(post(megabyte, "/play"), 413);
  EXPECT_EQ(post(megabyte, "/control"), 413);
  // Beyond 64 MiB even the hand-over is refused, before its body is read.
  EXPECT_EQ(post(huge, "/flingo"), 413);
  // A chunked body has no size to check first: only where the small bound is all there is.
  EXPECT_EQ(post("{\"id\":\"x\"}", "/play", {"-H", "Transfer-Encoding: chunked"}), 411);
  EXPECT_EQ(player_.calls().size(), 1u);
  EXPECT_EQ(curl({url(*service, "/getvolume?x=1")}).status, 200);
}

// A client that asks before it sends its body (Expect: 100-continue) hears a refusal in place of
// the go-ahead, and the connection ends; a body within its bound gets the go-ahead and, once sent,
// its answer.
TEST_F(WebServiceServer, AClientAskingFirstHearsTheRefusalInPlaceOfTheGoAhead) {
  home_.write({.enabled = true, .flingoType = "actor"});
  auto service = started();
  auto head = [&](const char* target, const std::string& length) {
    return std::string("POST ") + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(service->port()) +
           "\r\nContent-Type: application/json\r\nExpect: 100-continue\r\n" + length + "\r\n\r\n";
  };
  struct Refused {
    const char* what;
    std::string head;
    const char* status;
  };
  const std::vector<Refused> refused = {
      {"a megabyte for another word", head("/play", "Content-Length: 1048587"), "HTTP/1.1 413"},
      {"beyond 64 MiB for the hand-over", head("/flingo", "Content-Length: 73400331"), "HTTP/1.1 413"},
      {"a chunked body for another word", head("/play", "Transfer-Encoding: chunked"), "HTTP/1.1 411"},
  };
  for (const Refused& row : refused) {
    RawClient client(service->port());
    ASSERT_TRUE(client.connected()) << row.what;
    client.send(row.head);
    EXPECT_TRUE(pollUntil([&] { return client.closedWithin(50ms); }, 30s)) << row.what;
    EXPECT_TRUE(client.received().starts_with(row.status)) << row.what << ": " << client.received();
    EXPECT_EQ(client.received().find("100 Continue"), std::string::npos) << row.what;
  }
  EXPECT_THAT(player_.calls(), ::testing::IsEmpty());

  const std::string body = R"({"id":"x"})";
  RawClient client(service->port());
  ASSERT_TRUE(client.connected());
  client.send(head("/play", "Content-Length: " + std::to_string(body.size())));
  auto answers = [&] {
    std::size_t n = 0;
    for (auto at = client.received().find("HTTP/1.1 "); at != std::string::npos;
         at = client.received().find("HTTP/1.1 ", at + 1))
      ++n;
    return n;
  };
  ASSERT_TRUE(pollUntil([&] { return client.closedWithin(50ms) || answers() > 0; }, 30s));
  EXPECT_TRUE(client.received().starts_with("HTTP/1.1 100 Continue\r\n\r\n")) << client.received();
  client.send(body);
  EXPECT_TRUE(pollUntil([&] { return client.closedWithin(50ms) || answers() > 1; }, 30s)) << client.received();
  EXPECT_EQ(answers(), 2u) << client.received();
}

TEST_F(WebServiceServer, ASlowHeadIsCutAndOthersAreStillServed) {
  auto service = started();
  RawClient slow(service->port());
  ASSERT_TRUE(slow.connected());
  slow.send("GET /getvolume?x=1 HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ");
  EXPECT_EQ(curl({url(*service, "/getvolume?x=1")}).status, 200);
  // A byte now and then never ends the head: no read times out, but the head's deadline ends it.
  bool closed = false;
  for (int i = 0; i < 30 && !closed; ++i) {
    slow.send("y");
    closed = slow.closedWithin(2s);
  }
  EXPECT_TRUE(closed);
  EXPECT_EQ(slow.received().find("200 OK"), std::string::npos);
}

// Which of `clients` the server closed within `limit` (connections it serves are held until
// their head's deadline, well after it).
std::size_t closedOf(std::vector<std::unique_ptr<RawClient>>& clients, std::chrono::milliseconds limit) {
  std::size_t closed = 0;
  std::vector<bool> seen(clients.size(), false);
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    for (std::size_t i = 0; i < clients.size(); ++i)
      if (!seen[i] && clients[i]->closedWithin(0ms)) {
        seen[i] = true;
        ++closed;
      }
  }
  return closed;
}

std::size_t threadCount() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}

TEST_F(WebServiceServer, OneAddressHoldsAtMostItsShareOthersAreStillServed) {
  auto service = started();
  const std::size_t before = threadCount();
  constexpr std::size_t kExtra = 4;
  std::vector<std::unique_ptr<RawClient>> greedy;
  for (std::size_t i = 0; i < HttpApiServer::kMaxConnectionsPerAddress + kExtra; ++i) {
    greedy.push_back(std::make_unique<RawClient>(service->port(), "127.0.0.3"));
    ASSERT_TRUE(greedy.back()->connected());
  }
  EXPECT_EQ(closedOf(greedy, 2s), kExtra);
  // Another address, and a well-behaved call from it, are served beside them.
  EXPECT_EQ(curl({"--interface", "127.0.0.2", url(*service, "/getvolume?x=1")}).status, 200);
  const std::size_t during = threadCount();
  EXPECT_GE(during, before + HttpApiServer::kMaxConnectionsPerAddress);
  // Once they are gone the threads go too.
  greedy.clear();
  EXPECT_TRUE(pollUntil([&] { return threadCount() <= before + 2; }, 60s))
      << before << " threads before, " << during << " under load, " << threadCount() << " after";
  EXPECT_EQ(curl({url(*service, "/getvolume?x=1")}).status, 200);
}

// Every program of this machine calls from 127.0.0.1: one that holds more connections than there
// are workers, each with a head that never ends, shuts out no other local caller (each probe has
// the connection that waited longest closed for it), and an integrator with fifty connections
// kept alive is served on all of them.
TEST_F(WebServiceServer, ASlowLocalHolderShutsOutNoOtherLocalCaller) {
  auto service = started();
  std::vector<std::unique_ptr<RawClient>> holders;
  for (std::size_t i = 0; i < HttpApiServer::kMaxConnections + 20; ++i) {
    holders.push_back(std::make_unique<RawClient>(service->port(), "127.0.0.1"));
    holders.back()->send("GET /getvolume?x=1 HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ");
  }
  std::this_thread::sleep_for(HttpApiServer::kEvictableAfter + 500ms);
  int answered = 0;
  constexpr int kProbes = 20;
  for (int i = 0; i < kProbes; ++i) answered += curl({url(*service, "/getvolume?x=1")}, 20).status == 200;
  EXPECT_EQ(answered, kProbes);

  const std::string command = "ab -q -k -c 50 -n 2000 -s 30 '" + url(*service, "/getvolume?x=1") + "' 2>&1";
  std::string report;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) report += buffer;
    ::pclose(pipe);
  }
  EXPECT_NE(report.find("Complete requests:      2000"), std::string::npos) << report;
  EXPECT_NE(report.find("Failed requests:        0"), std::string::npos) << report;
  EXPECT_EQ(report.find("Non-2xx responses"), std::string::npos) << report;
}

// While a port is set here, the process's close() of a connection to that port lingers a while
// once the connection has ended, as a busy machine may put aside the thread that closes it.
std::atomic<int> lingeringClosePort{0};

// Clients that keep their whole share open, opening the next connection as soon as the server
// closes one, are always served: the server gives up a connection's places (among its caller's
// and among all) before it closes it.
TEST_F(WebServiceServer, AClientThatKeepsItsShareOpenIsNeverRefused) {
  struct Case {
    const char* what;
    std::size_t addresses;
  };
  const Case cases[] = {
      {"one caller with its sixteen", 1},
      {"callers that fill all the workers", HttpApiServer::kMaxConnections / HttpApiServer::kMaxConnectionsPerAddress},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto service = started();
    constexpr int kRounds = 10;
    std::atomic<int> answered{0}, refused{0};
    lingeringClosePort = service->port();
    std::vector<std::thread> clients;
    for (std::size_t a = 0; a < c.addresses; ++a)
      for (std::size_t i = 0; i < HttpApiServer::kMaxConnectionsPerAddress; ++i)
        clients.emplace_back([&, port = service->port(), from = "127.0.3." + std::to_string(a + 1)] {
          for (int round = 0; round < kRounds; ++round) {
            RawClient client(port, from.c_str());
            client.send("GET /getvolume?x=1 HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                        "\r\nConnection: close\r\n\r\n");
            const bool served =
                client.connected() && client.closedWithin(60s) && client.received().rfind("HTTP/1.1 200", 0) == 0;
            ++(served ? answered : refused);
          }
        });
    const int allCalls = static_cast<int>(clients.size()) * kRounds;
    EXPECT_TRUE(pollUntil([&] { return answered + refused == allCalls; }, 300s));
    for (auto& client : clients) client.join();
    lingeringClosePort = 0;
    EXPECT_EQ(refused, 0) << answered << " of " << allCalls << " answered";
  }
}

TEST_F(WebServiceServer, ConnectionsBeyondTheLimitAreClosedAtOnce) {
  auto service = started();
  constexpr std::size_t kExtra = 8;
  constexpr std::size_t kAddresses = HttpApiServer::kMaxConnections / HttpApiServer::kMaxConnectionsPerAddress;
  std::vector<std::unique_ptr<RawClient>> idle;
  for (std::size_t a = 0; a < kAddresses; ++a) {
    const std::string from = "127.0.1." + std::to_string(a + 1);
    for (std::size_t i = 0; i < HttpApiServer::kMaxConnectionsPerAddress; ++i)
      idle.push_back(std::make_unique<RawClient>(service->port(), from.c_str()));
  }
  for (std::size_t i = 0; i < kExtra; ++i) idle.push_back(std::make_unique<RawClient>(service->port(), "127.0.2.1"));
  for (const auto& client : idle) ASSERT_TRUE(client->connected());
  // Those that find no worker are closed without waiting for their head; the others are held
  // until their head's deadline.
  EXPECT_EQ(closedOf(idle, 2s), kExtra);
  // Once the idle ones are gone the server answers again.
  idle.clear();
  EXPECT_TRUE(pollUntil([&] { return curl({url(*service, "/getvolume?x=1")}, 5).status == 200; }, 60s));
}

TEST_F(WebServiceServer, NoOtherSocketBindsThePortBesideIt) {
  auto service = started();
  // As another process of this user would try: with SO_REUSEPORT, which the server must not allow.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  const int yes = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &yes, sizeof yes);
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(service->port()));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_NE(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
  // A restart takes the port again at once.
  home_.write({.enabled = false});
  service->stopServer();
  home_.write({});
  WebService again({.port = service->port(), .address = "127.0.0.1"}, player_);
  again.startServer();
  EXPECT_TRUE(again.running());
}

TEST_F(WebServiceServer, TokenGuessesAreCutOffPerCaller) {
  home_.write({.token = "right-token"});
  auto service = started();
  auto call = [&](const char* from, const char* token) {
    return curl({"--interface", from, "-H", "Host: player.example:8005", "-H",
                 std::string("Authorization: Bearer ") + token, url(*service, "/getvolume?x=1")})
        .status;
  };
  for (int i = 0; i < TokenGuessLimit::kMaxFailures; ++i) EXPECT_EQ(call("127.0.0.3", "guess"), 401) << i;
  EXPECT_EQ(call("127.0.0.3", "guess"), 429);
  EXPECT_EQ(call("127.0.0.3", "right-token"), 429);
  EXPECT_EQ(call("127.0.0.4", "right-token"), 200);
  EXPECT_THAT(player_.calls(), ::testing::ElementsAre("volume player"));
}

// A player whose getvolume waits for the main thread, as the player's own does.
class HoppingPlayer final : public StubApiPlayer {
 public:
  MainThreadGate main;
  std::atomic<int> answered{0};
  std::optional<float> volume(const ComponentSelector&) override {
    if (!main.call([this] { ++answered; }, std::chrono::milliseconds(1500))) throw MainThreadUnavailable();
    return 0.5f;
  }
  void close() override { main.close(); }
  void reopen() override { main.reopen(); }
};

// The library would compress every JSON or text answer with brotli at its slowest quality when the
// client accepts it (Qt's client does): a millisecond for each short answer.
TEST(HttpApiServerEncoding, AShortAnswerGoesAsItIsALongOneInGzipNeverBrotli) {
  const std::string shortBody = R"({"status":"ok"})";
  std::string longBody = "[";
  for (int i = 0; i < 400; ++i) longBody += R"({"id":)" + std::to_string(i) + R"(,"name":"entry"},)";
  longBody.back() = ']';
  HttpApiServer server([&](const ApiRequest& request) {
    return ApiResponse{200, request.path == "/long" ? longBody : shortBody, "application/json", {}, {}};
  });
  ASSERT_TRUE(server.start("127.0.0.1", 0));
  struct Case {
    const char* name;
    const char* path;
    const char* method;
    const char* accepted;
    const char* encoding;  // the answer's Content-Encoding; "" for none
  };
  for (const Case& c : std::initializer_list<Case>{
           {"a short answer to Qt's client", "/short", "POST", "zstd, br, gzip, deflate", ""},
           {"a short answer to a GET", "/short", "GET", "br, gzip", ""},
           {"a long answer to Qt's client", "/long", "POST", "zstd, br, gzip, deflate", "gzip"},
           {"a long answer to a client of brotli alone", "/long", "GET", "br", ""},
           {"a long answer to a client that asks for none", "/long", "GET", "", ""},
       }) {
    std::vector<std::string> args{"-X", c.method, "http://127.0.0.1:" + std::to_string(server.port()) + c.path};
    if (std::string(c.method) == "POST") args.insert(args.begin(), {"-d", "{}"});
    if (*c.accepted) args.insert(args.begin(), {"-H", std::string("Accept-Encoding: ") + c.accepted});
    const CurlAnswer answer = curl(args);
    ASSERT_EQ(answer.status, 200) << c.name;
    const std::string& body = std::string(c.path) == "/long" ? longBody : shortBody;
    if (*c.encoding) {
      EXPECT_NE(answer.headers.find(std::string("Content-Encoding: ") + c.encoding), std::string::npos)
          << c.name << "\n"
          << answer.headers;
      EXPECT_LT(answer.body.size(), body.size()) << c.name;
      args.insert(args.begin(), "--compressed");
      EXPECT_EQ(curl(args).body, body) << c.name;
    } else {
      EXPECT_EQ(answer.headers.find("Content-Encoding"), std::string::npos) << c.name << "\n" << answer.headers;
      EXPECT_EQ(answer.body, body) << c.name;
    }
  }
}

// A client that keeps its connection for the next request must not hold up the player's stop:
// the stop ends an idle connection at once, and one being answered right after its answer. The
// keep-alive here lasts ten minutes, so a connection left to its own end outlasts every bound.
TEST(HttpApiServerStop, TheStopEndsKeptAliveConnectionsAtOnce) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> held{0};
  HttpApiServer server([&](const ApiRequest& request) {
    if (request.path == "/held") {
      ++held;
      released.wait();
    }
    return ApiResponse{200, "answer of " + request.path, "text/plain", {}, {}};
  });
  server.setKeepAliveIdle(std::chrono::minutes(10));
  ASSERT_TRUE(server.start("127.0.0.1", 0));
  // The held handler is let go however the test ends, before the server goes.
  struct Release {
    std::promise<void>& promise;
    bool done = false;
    void now() {
      if (!std::exchange(done, true)) promise.set_value();
    }
    ~Release() { now(); }
  } releaseHandler{release};
  auto request = [](const std::string& path) { return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"; };
  auto answered = [](RawClient& client, const std::string& path) {
    return pollUntil([&] { return client.received().ends_with("answer of " + path) || client.closedWithin(50ms); },
                     30s);
  };

  // One idle after its answer, kept for its next request; one whose request is being answered.
  RawClient idle(server.port());
  RawClient busy(server.port());
  ASSERT_TRUE(idle.connected() && busy.connected());
  idle.send(request("/first"));
  ASSERT_TRUE(answered(idle, "/first"));
  ASSERT_TRUE(idle.received().ends_with("answer of /first")) << idle.received();
  busy.send(request("/held"));
  ASSERT_TRUE(pollUntil([&] { return held.load() == 1; }, 30s));

  server.stop();
  EXPECT_TRUE(pollUntil([&] { return idle.closedWithin(50ms); }, 60s)) << "the idle connection is still open";
  releaseHandler.now();
  EXPECT_TRUE(pollUntil([&] { return busy.closedWithin(50ms); }, 60s)) << "the answered connection is still open";
  EXPECT_TRUE(busy.received().starts_with("HTTP/1.1 200")) << busy.received();
  EXPECT_TRUE(busy.received().ends_with("answer of /held")) << busy.received();
}

TEST(WebServiceMainThread, ABusyMainThreadAnswers503AndStoppingNeverWaitsForAHandler) {
  ApiHome home;
  home.write({});
  HoppingPlayer player;
  WebService service({.port = 0, .address = "127.0.0.1"}, player);
  service.startServer();
  const std::string target = "http://127.0.0.1:" + std::to_string(service.port()) + "/getvolume?x=1";

  // The main thread does not come round: 503 after the bounded wait.
  auto busy = std::async(std::launch::async, [&] { return curl({target}); });
  EXPECT_EQ(busy.get().status, 503);

  // The main thread comes round: the answer is the player's.
  auto served = std::async(std::launch::async, [&] { return curl({target}); });
  ASSERT_TRUE(pollUntil([&] { return served.wait_for(0s) == std::future_status::ready; }, 30s));
  const CurlAnswer answer = served.get();
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.body, "50.0");

  // A stop on the main thread while a handler waits for it returns at once; the handler is
  // answered when the main thread comes round.
  auto waiting = std::async(std::launch::async, [&] { return curl({target}); });
  std::this_thread::sleep_for(300ms);
  home.write({.enabled = false});
  service.stopServer();
  EXPECT_FALSE(service.running());
  ASSERT_TRUE(pollUntil([&] { return waiting.wait_for(0s) == std::future_status::ready; }, 30s));
  EXPECT_THAT(waiting.get().status, ::testing::AnyOf(200, 503));
}

}  // namespace
}  // namespace oblanto::testing

// The process's close(), which lingers for the connections of the port above: the server's
// closing calls resolve here, as the test links the server in.
extern "C" int close(int fd) {
  static const auto real = reinterpret_cast<int (*)(int)>(::dlsym(RTLD_NEXT, "close"));
  const int port = oblanto::testing::lingeringClosePort.load();
  sockaddr_in local{};
  socklen_t length = sizeof local;
  const bool linger = port != 0 && ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) == 0 &&
                      local.sin_family == AF_INET && ntohs(local.sin_port) == port;
  const int result = real(fd);
  if (linger) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return result;
}
