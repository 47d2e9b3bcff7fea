// Advertising apps against real peers on loopback: nginx (plain and with TLS and Basic
// authentication, a test CA made with openssl), the web proxy's double, whose signatures openssl
// verifies, and the jq command as the reference of the query.
#include "ads/advertising_app.h"
#include "ads/advertising_apps.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>

#include <fstream>
#include <mutex>

#include "ads/app_request.h"
#include "ads/json_query.h"
#include "core/network_thread.h"
#include "heartbeat/hb_signing_helper.h"
#include "support/folder_http_server.h"
#include "support/log_lines.h"
#include "support/nginx_server.h"
#include "support/polling_wait.h"
#include "support/temp_dir.h"

namespace oblanto {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A file that cannot be opened reads as an empty text, so a comparison with expected bytes fails
// without an exception. Parsing that text as JSON does throw.
std::string readAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Creates the folders on the way, so tests can name deep paths directly. An existing file is
// replaced, as when a server's playlist changes between two jobs.
void writeFile(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// A command's standard output and error, and its exit status.
std::pair<std::string, int> run(const QString& program, const QStringList& args, const QByteArray& input = {}) {
  // Runs without an event loop: the wait calls below move the process's input and output
  // themselves and block the test until it ends or the time is up.
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(program, args);
  p.waitForStarted(10000);
  if (!input.isEmpty()) p.write(input);
  // A program that reads its standard input to the end, as jq does, would otherwise wait for more
  // until the time limit. Text already written is still delivered first.
  p.closeWriteChannel();
  p.waitForFinished(60000);
  return {p.readAll().toStdString(), p.exitCode()};
}

// A test CA and a certificate of 127.0.0.1 and localhost signed by it.
void makeTls(const fs::path& dir) {
  const QString d = QString::fromStdString(dir.string());
  fs::create_directories(dir);
  writeFile(dir / "san.cnf", "subjectAltName=IP:127.0.0.1,DNS:localhost\n");
  // The order matters: the first command makes the CA, the second a server key with its signing
  // request, and the third signs that request with the CA's key and adds the names from san.cnf.
  for (const QStringList& args :
       {QStringList{"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", d + "/ca.key", "-out", d + "/ca.pem",
                    "-days", "2", "-subj", "/CN=Oblanto Test CA"},
        QStringList{"req", "-newkey", "rsa:2048", "-nodes", "-keyout", d + "/server.key", "-out", d + "/server.csr",
                    "-subj", "/CN=127.0.0.1"},
        QStringList{"x509", "-req", "-in", d + "/server.csr", "-CA", d + "/ca.pem", "-CAkey", d + "/ca.key",
                    "-CAcreateserial", "-out", d + "/server.pem", "-days", "2", "-extfile", d + "/san.cnf"}}) {
    auto [out, code] = run("openssl", args);
    // ASSERT_EQ needs a function returning void and leaves only this function. The caller goes on,
    // and its next use of the missing files fails.
    ASSERT_EQ(code, 0) << out;
  }
}

// The web proxy's double on its own port.
class FakeWebProxy {
 public:
  // Starts the script and blocks until it has printed its port, so a request made after the
  // constructor finds the server listening. The folder is where the script leaves what it
  // received.
  FakeWebProxy(fs::path folder, const fs::path& tls) : folder_(std::move(folder)) {
    fs::create_directories(folder_);
    process_.start(
        "python3",
        {QStringLiteral(OBLANTO_SOURCE_DIR "/tests/ads/fake_web_proxy.py"), QString::fromStdString(folder_.string()),
         QString::fromStdString((tls / "server.pem").string()), QString::fromStdString((tls / "server.key").string())});
    process_.waitForReadyRead(20000);
    // The first line of output is the port. When none comes within 20 seconds the text is empty
    // and the port becomes 0.
    port_ = process_.readLine().trimmed().toInt();
  }
  ~FakeWebProxy() {
    // Waiting after the kill lets the process end before its QProcess is destroyed and before the
    // test's folder is removed.
    process_.kill();
    process_.waitForFinished(5000);
  }
  std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
  const fs::path& folder() const { return folder_; }
  // Counts the files the double has written, one per request; each comparison adds 1 or 0.
  int requests() const {
    int n = 0;
    for (const auto& e : fs::directory_iterator(folder_)) n += e.path().filename().string().rfind("request-", 0) == 0;
    return n;
  }
  // Requests are numbered from 0. A number that was never received throws, because the missing
  // file reads as an empty text, which is not JSON.
  json request(int n) const { return json::parse(readAll(folder_ / ("request-" + std::to_string(n) + ".json"))); }

 private:
  fs::path folder_;
  QProcess process_;
  int port_ = 0;
};

// Item a needs a file, and its address is a template filled with the "base" of templateValues.
// Item b sets download to false and is ready without any file, so a playlist just read has one
// item to play.
const char* kPlaylist = R"({"playlists":[{"items":[
  {"id":"a","name":"A","downloadURL":"{{base}}/media/a.png","duration":5,"type":"image"},
  {"id":"b","name":"B","download":false,"url":"https://cdn.example/b.png","duration":5,"type":"image"}]}]})";

// Gives each test a web server, a signing key, a network thread and an empty folder for the apps.
// Tests create apps through make(), which also records the states they report, and then compare
// the server's requests, the files and the log with what the app holds.
class AdvertisingAppTest : public ::testing::Test {
 protected:
  AdvertisingAppTest() : nginx_(dir_ / "nginx", locations()), signer_(preparedKeys()) {
    writeFile(dir_ / "nginx/www/playlist.json", kPlaylist);
    writeFile(dir_ / "nginx/www/media/a.png", "picture a");
  }

  // Static because the constructor's initialiser list calls it while the object is still being
  // built.
  static std::string locations() { return "    location /missing/ { return 404; }\n"; }
  // Called from the initialiser of signer_, so it may use dir_, which is declared earlier, but no
  // member declared after signer_.
  fs::path preparedKeys() {
    const fs::path keys = dir_ / "keys";
    fs::create_directories(keys);
    fs::copy_file(fs::path(OBLANTO_FIXTURES_DIR) / "heartbeat/player_test_key.pem", keys / "HeartBeat.key");
    // Narrows the copy to its owner, whatever mode the fixture was checked out with.
    fs::permissions(keys / "HeartBeat.key", fs::perms::owner_read | fs::perms::owner_write);
    return keys;
  }

  // The functions refer to the fixture and look at its members when called, so a test can set
  // proxyHost_ or create the CA after construction and still have it count. An app must therefore
  // not outlive the fixture.
  AdvertisingAppEnvironment environment() {
    AdvertisingAppEnvironment env;
    env.externalFolder = [this]() -> std::optional<fs::path> {
      // Made on each call, so the folder for the apps is there even before a test has put anything
      // in it.
      fs::create_directories(dir_ / "external");
      return dir_ / "external";
    };
    // "broken" is no template: a partial naming it compiles, and fails as it renders.
    env.templateValues = [this] {
      return json{{"base", nginx_.url("")}, {"serial", "SERIAL-1"}, {"field", "data"}, {"broken", "{{#open"}};
    };
    env.sign = [this](std::string_view data) { return signer_.signData(data); };
    env.serialNumber = [] { return std::string("SERIAL-1"); };
    env.webProxyHost = [this]() -> std::optional<std::string> { return proxyHost_; };
    env.extraCaFile = [this]() -> std::optional<fs::path> {
      // Only the TLS tests create this file. The others get no extra CA at all instead of a path
      // that leads nowhere.
      if (!fs::exists(dir_ / "tls/ca.pem")) return std::nullopt;
      return dir_ / "tls/ca.pem";
    };
    env.queryProgram = jsonQueryProgram();
    env.network = &network_;
    env.zone = [] { return TimeZone::utc(); };
    return env;
  }

  // Settings for an app that asks the address itself. There is no query, no login and no done
  // address unless the test adds them.
  AdvertisingAppSettings direct(const std::string& url) {
    AdvertisingAppSettings s;
    s.playlistURL = url;
    s.useProxy = false;
    return s;
  }

  // A new app whose states are noted from its first on.
  std::shared_ptr<AdvertisingApp> make(AdvertisingAppSettings s, const std::string& name = "demoapp") {
    // Must come before the app is made, because the app reports its first state during or soon
    // after its creation. Clearing later could lose "loading".
    statuses_.clear();
    auto app = AdvertisingApp::make(name, std::move(s), environment(), [this](AppStatus status) {
      // The states may arrive on a thread other than the test's, so the list is guarded here and
      // in statuses().
      std::lock_guard lock(mutex_);
      statuses_.push_back(status);
    });
    // Waits for the first request to end, so tests see a settled app. A refused name gives null,
    // which is handed on to the caller.
    if (app) app->waitUntilIdle();
    return app;
  }
  std::vector<AppStatus> statuses() {
    // Returns a copy made under the lock, since an app that is still running may add to the list
    // at any time.
    std::lock_guard lock(mutex_);
    return statuses_;
  }

  // First of the members on purpose: the server and the signer are built from paths inside it, and
  // it is destroyed last, after they have let go of their files.
  testing::TempDir dir_;
  testing::NginxServer nginx_;
  NetworkThread network_{QStringLiteral("advertising-app-test")};
  HBSigningHelper signer_;
  // Empty until a test starts a proxy, which means that no proxy host is configured.
  std::optional<std::string> proxyHost_;
  std::mutex mutex_;
  std::vector<AppStatus> statuses_;
};

TEST_F(AdvertisingAppTest, ANewAppAsksOnceAndIsReadyAndItsIndexMakesTheNextOneReadyAtOnce) {
  auto app = make(direct(nginx_.url("/playlist.json")));
  ASSERT_NE(app, nullptr);
  // Compares the whole sequence, so a state reported twice or a missing "loading" fails as well.
  EXPECT_EQ(statuses(), (std::vector<AppStatus>{AppStatus::loading, AppStatus::ready}));
  EXPECT_EQ(nginx_.requests("/playlist.json").size(), 1u);
  ASSERT_NE(app->playlist(), nullptr);
  EXPECT_EQ(app->playlist()->allItems().size(), 2u);
  const fs::path index = dir_ / "external/demoapp/playlistIndex.json";
  ASSERT_TRUE(fs::exists(index));
  // Both sides go through text and back, which compares the values and not the spacing of the
  // file.
  EXPECT_EQ(json::parse(readAll(index)), json::parse(app->playlist()->write().dump()));
  // Only the item that needs no file is ready.
  auto [main, fallback] = *app->remotePlaylistElements(SystemClock::shared().now(), TimeZone::utc());
  ASSERT_EQ(main.size(), 1u);
  EXPECT_EQ(main[0]->title, "B");
  // Ends the first app, so that the second one can know the playlist only from the index on disk.
  app.reset();

  testing::LogLines log;
  auto again = make(direct(nginx_.url("/playlist.json")));
  // No "loading" in between: an app that finds its index does not ask the server, and the request
  // count below stays at 1.
  EXPECT_EQ(statuses(), std::vector<AppStatus>{AppStatus::ready}) << "the index is enough";
  EXPECT_EQ(nginx_.requests("/playlist.json").size(), 1u);
  EXPECT_EQ(log.count("no files ready for this player yet"), 0) << "an item without a file is ready";

  // A failing request still ends ready, with the playlist it had.
  again->updateSettings(direct(nginx_.url("/missing/playlist.json")));
  again->waitUntilIdle();
  EXPECT_TRUE(again->isReady());
  ASSERT_NE(again->playlist(), nullptr);
  // The message ends with the app's query, which is empty here, so nothing follows the last colon.
  // The words must match the log's spelling exactly.
  EXPECT_EQ(log.count("Error when requesting playlist: response had an error wiht status code: 404, format of "
                      "parser whenn error occurred: "),
            1);
}

TEST_F(AdvertisingAppTest, NamesThatAreNoPlainFolderNamesInstallNoApp) {
  testing::LogLines log;
  for (const std::string name : {"../x", "a/b", ".", "..", "", "a b"}) {
    SCOPED_TRACE(name);
    // None of these may reach the file system or the server: joined to the apps' folder, "../x"
    // would be a folder x beside it.
    EXPECT_EQ(make(direct(nginx_.url("/playlist.json")), name), nullptr);
  }
  EXPECT_EQ(fs::exists(dir_ / "x"), false);
  EXPECT_TRUE(nginx_.requests("/playlist.json").empty());
  // One line for each of the six names.
  EXPECT_EQ(log.count("is no plain folder name"), 6);
  // Letters, a dash, an underscore and a dot inside the name are fine, so the rule is not simply
  // "no dots".
  EXPECT_NE(make(direct(nginx_.url("/playlist.json")), "my-app_2.0"), nullptr);
}

TEST_F(AdvertisingAppTest, TheSettingMakesUpdatesAndRemovesTheApps) {
  testing::LogLines log;
  AdvertisingApps apps(environment());
  // Wraps a value the way the whole settings carry it, under the key "advertising". It takes any
  // JSON, so the same helper builds the case that is no map.
  auto settings = [&](json apps) { return json{{"advertising", std::move(apps)}}; };
  const json a = {{"playlistUrl", nginx_.url("/playlist.json")}, {"useWebproxy", false}};
  apps.load(settings({{"one", a}, {"two", a}, {"viooh", {{"market", "de"}}}, {"../x", a}}));
  EXPECT_EQ(apps.names(), (std::vector<std::string>{"one", "two"})) << "viooh is no app, ../x no folder";
  auto one = apps.find("one");
  ASSERT_NE(one, nullptr);
  one->waitUntilIdle();
  apps.find("two")->waitUntilIdle();
  // Both apps use the same address and each asks for itself.
  EXPECT_EQ(nginx_.requests("/playlist.json").size(), 2u);
  // New settings for an installed app: the same app asks again; a name that went is removed.
  apps.load(settings({{"one", a}}));
  // Compares the pointers: an installed app is updated in place, so whoever holds it keeps a live
  // one.
  EXPECT_EQ(apps.find("one"), one);
  one->waitUntilIdle();
  // Two requests from before and one for the update. The app that went asks for nothing more.
  EXPECT_EQ(nginx_.requests("/playlist.json").size(), 3u);
  EXPECT_EQ(apps.names(), std::vector<std::string>{"one"});
  // Without an "advertising" map the apps stay as they are.
  apps.load(json{{"other", 1}});
  apps.load(settings("not a map"));
  EXPECT_EQ(apps.names(), std::vector<std::string>{"one"});
  // Only the value that is no map is logged. Settings without the key pass without a line,
  // although both leave the apps alone.
  EXPECT_EQ(log.count("the setting advertising is not a map"), 1);
  EXPECT_FALSE(apps.empty());
}

TEST_F(AdvertisingAppTest, SettingsReadByTheirRules) {
  const auto s = AdvertisingAppSettings::read(
      json{{"schema", 1}, {"playlistUrl", "https://x/p"}, {"username", "u"}, {"password", 7}, {"useWebproxy", "yes"}});
  // The query comes from the key "schema". The number given here is no text, so it counts as
  // empty.
  EXPECT_EQ(s.parser, "");
  EXPECT_EQ(s.playlistURL, "https://x/p");
  EXPECT_EQ(s.finishURL, "");
  EXPECT_EQ(s.login, "u");
  // A password that is no text is absent rather than empty, and without a password no login is
  // sent.
  EXPECT_EQ(s.password, std::nullopt);
  EXPECT_TRUE(s.useProxy) << "a flag that is no flag counts as on";
  // Settings that are no map give the defaults, with the proxy on.
  EXPECT_TRUE(AdvertisingAppSettings::read(json("not a map")).useProxy);
  EXPECT_FALSE(AdvertisingAppSettings::read(json{{"useWebproxy", false}}).useProxy);
}

// nginx with TLS from the test CA, Basic authentication on /secure/ and a redirect from /away/ to
// the same server under another host name.
class AdvertisingAppTlsTest : public AdvertisingAppTest {
 protected:
  AdvertisingAppTlsTest() {
    // Has to come before the server starts, since nginx reads its certificate and key then. It
    // also creates the ca.pem that makes environment() offer the extra CA.
    makeTls(dir_ / "tls");
    auto [out, code] = run("htpasswd", {"-b", "-c", QString::fromStdString((dir_ / "htpasswd").string()), "u", "p"});
    EXPECT_EQ(code, 0) << out;
    const std::string tls = (dir_ / "tls").string();
    // Made in the constructor's body and so held by pointer: the initialiser list runs before the
    // certificate and the password file exist.
    secure_ = std::make_unique<testing::NginxServer>(
        dir_ / "secure",
        "    ssl_certificate " + tls + "/server.pem;\n    ssl_certificate_key " + tls + "/server.key;\n" +
            "    location /secure/ { auth_basic \"ads\"; auth_basic_user_file " + (dir_ / "htpasswd").string() +
            "; }\n    location /away/ { return 302 https://localhost:$server_port/secure/playlist.json; }\n",
        "ssl");
    writeFile(dir_ / "secure/www/secure/playlist.json", kPlaylist);
  }
  std::string secureUrl(const std::string& path) const { return secure_->url(path, "https"); }
  // Passing nullopt gives a login without a password, which is not the same as an empty password.
  AdvertisingAppSettings withLogin(const std::string& url, std::optional<std::string> password = "p") {
    auto s = direct(url);
    s.login = "u";
    s.password = std::move(password);
    return s;
  }
  std::unique_ptr<testing::NginxServer> secure_;
};

TEST_F(AdvertisingAppTlsTest, BasicCredentialsGoOnlyOverHttpsAndNeverToAnotherHost) {
  testing::LogLines log;
  struct Case {
    const char* name;
    AdvertisingAppSettings settings;
    bool read;          // the playlist came
    std::size_t asked;  // requests nginx saw for the secure playlist
  };
  // The login without a password still sends its request, which nginx counts and turns down, so it
  // is asked once and reads nothing. The redirect case asks /away/, and a count of 0 shows that
  // the app did not follow it to localhost.
  const std::vector<Case> cases = {
      {"https with login and password", withLogin(secureUrl("/secure/playlist.json")), true, 1},
      {"a login without a password sends none", withLogin(secureUrl("/secure/playlist.json"), std::nullopt), false, 1},
      {"plain http is not sent the login", withLogin(nginx_.url("/playlist.json")), false, 0},
      {"a redirect to another host is not followed", withLogin(secureUrl("/away/")), false, 0},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The server's list of requests grows over the cases, so each case is judged by the
    // difference.
    const std::size_t before = secure_->requests("/secure/playlist.json").size();
    const std::size_t plainBefore = nginx_.requests("/playlist.json").size();
    // A new name per case gives a new folder. Under one name, the index of the first case would
    // make the later apps ready without any request.
    auto app = make(c.settings, "app" + std::to_string(n++));
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(app->playlist() != nullptr, c.read);
    EXPECT_EQ(secure_->requests("/secure/playlist.json").size() - before, c.asked);
    // For the plain address this shows that the request is held back altogether, not sent without
    // its login.
    EXPECT_EQ(nginx_.requests("/playlist.json").size(), plainBefore) << "no request in the clear";
    EXPECT_TRUE(app->isReady());
  }
  EXPECT_EQ(log.count("sends its login only over https"), 1);
  EXPECT_EQ(log.count("redirected to another host with credentials"), 1);
  EXPECT_EQ(log.text().find(": p"), std::string::npos);
  EXPECT_EQ(log.text().find("dTpw"), std::string::npos) << "the credentials are never logged";
}

TEST_F(AdvertisingAppTlsTest, ProxyRequestsAreSignedAndCarryNoCredentials) {
  FakeWebProxy proxy(dir_ / "proxy", dir_ / "tls");
  // Set before the app is made, because its first request already needs the host.
  proxyHost_ = proxy.host();
  // A login is set on purpose although the proxy is used: neither the header nor the body may
  // carry it.
  auto s = withLogin(nginx_.url("/playlist.json"));
  s.useProxy = true;
  auto app = make(s);
  ASSERT_EQ(proxy.requests(), 1);
  const json r = proxy.request(0);
  EXPECT_EQ(r["path"], "/1.0/proxy/");
  EXPECT_EQ(r["headers"]["Content-Type"], "application/json");
  EXPECT_FALSE(r["headers"].contains("Authorization"));
  const json body = json::parse(r["body"].get<std::string>());
  // The proxy's body has a field called login too, but it holds the player's serial number and not
  // the "u" of the settings.
  EXPECT_EQ(body["login"], "SERIAL-1");
  // The signature covers the payload's exact bytes, so the payload travels as a text inside the
  // body. This ties that text to the file checked with openssl below.
  EXPECT_EQ(body["payload"].get<std::string>(), readAll(proxy.folder() / "payload.txt"));
  EXPECT_EQ(json::parse(body["payload"].get<std::string>()),
            (json{{"method", "GET"}, {"url", nginx_.url("/playlist.json")}}));
  // An independent RSA implementation verifies what the double received.
  const QString pub = QString::fromStdString((dir_ / "pub.pem").string());
  // Takes the public half from the same fixture key that preparedKeys() gave to the signer.
  auto [keyOut, keyCode] = run(
      "openssl",
      {"rsa", "-in", QStringLiteral(OBLANTO_FIXTURES_DIR "/heartbeat/player_test_key.pem"), "-pubout", "-out", pub});
  ASSERT_EQ(keyCode, 0) << keyOut;
  auto [verified, code] = run("openssl", {"dgst", "-sha512", "-verify", pub, "-signature",
                                          QString::fromStdString((proxy.folder() / "sig.bin").string()),
                                          QString::fromStdString((proxy.folder() / "payload.txt").string())});
  // openssl ends with another status when the signature does not match the payload.
  EXPECT_EQ(code, 0);
  EXPECT_NE(verified.find("Verified OK"), std::string::npos) << verified;
  ASSERT_NE(app->playlist(), nullptr) << "the proxy's answer is the playlist";
  EXPECT_EQ(app->playlist()->allItems().size(), 2u);
}

// An address that renders to no URL is logged as it rendered, an empty one too, and nothing is
// sent.
TEST_F(AdvertisingAppTest, APlaylistAddressThatIsNoUrlIsLoggedAsItRendered) {
  // The pairs are the address as set and as it renders. An unknown name renders to nothing,
  // "{{serial}}" to a word without a scheme or host, and the last one to an address with a space
  // in it.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"{{unknown}}", ""},
      {"{{serial}}", "SERIAL-1"},
      {"{{base}} /playlist.json", nginx_.url("") + " /playlist.json"},
  };
  int n = 0;
  for (const auto& [address, rendered] : cases) {
    SCOPED_TRACE(address);
    testing::LogLines log;
    auto app = make(direct(address), "u" + std::to_string(n++));
    ASSERT_NE(app, nullptr);
    // The line break at the end matters: without it the empty cases would match any line that
    // starts this way.
    EXPECT_EQ(log.count("faild to create URL with: " + rendered + "\n"), 1) << log.text();
    EXPECT_EQ(log.count("missing playlist url"), 0);
    EXPECT_EQ(app->playlist(), nullptr);
    EXPECT_TRUE(app->isReady());
  }
  EXPECT_TRUE(nginx_.requests("/playlist.json").empty());
}

// The address itself works, as other tests show, so a request to it would mean that the app went
// around the proxy. It asks twice, when made and when updated, but the line comes once.
TEST_F(AdvertisingAppTest, WithoutAProxyHostAProxyAppSendsNothingAndSaysSoOnce) {
  testing::LogLines log;
  auto s = direct(nginx_.url("/playlist.json"));
  s.useProxy = true;
  auto app = make(s);
  app->updateSettings(s);
  app->waitUntilIdle();
  EXPECT_TRUE(nginx_.requests("/playlist.json").empty());
  EXPECT_EQ(app->playlist(), nullptr);
  EXPECT_TRUE(app->isReady());
  EXPECT_EQ(log.count("no web proxy host is configured"), 1);
}

// Has a playlists list both at the top and under "data", so the playlist an app ends up with tells
// whether the query's result or the whole answer was used.
const char* kShaped = R"({"data":{"playlists":[{"items":[{"id":"x","download":false,"duration":3}]}]},
  "list":[1,2],"playlists":[{"title":"outer"}],"name":"data"})";

TEST_F(AdvertisingAppTest, TheQueryReshapesTheAnswerAsTheJqCommandDoes) {
  writeFile(dir_ / "nginx/www/shaped.json", kShaped);
  // Covers no query, an object, a list, no result at all, a built object, a query that is itself a
  // template, and several results of which the first counts.
  const std::vector<std::string> queries = {
      "", ".data", ".list", "empty", "{playlists: .data.playlists}", ".{{field}}", ".data, .list", "[.data][]"};
  int n = 0;
  for (const auto& q : queries) {
    SCOPED_TRACE(q);
    // The jq command's first result, when it is an object, else the whole answer.
    const std::string rendered = q == ".{{field}}" ? ".data" : q;
    // With -c jq prints each result on a line of its own, so the first line is the first result.
    auto [out, code] =
        run("jq", {"-c", QString::fromStdString(rendered.empty() ? "." : rendered)}, QByteArray(kShaped));
    ASSERT_EQ(code, 0) << out;
    std::string expected = kShaped;
    const std::string first = out.substr(0, out.find('\n'));
    // For ".list" the first result is a list and for "empty" there is none, so both keep the whole
    // answer. For ".data, .list" the first result is an object and replaces it.
    if (!first.empty() && json::parse(first).is_object()) expected = first;
    auto s = direct(nginx_.url("/shaped.json"));
    s.parser = q;
    auto app = make(s, "q" + std::to_string(n++));
    ASSERT_NE(app->playlist(), nullptr);
    // Items that need no file are ready once read.
    auto reference = RemotePlaylist::parse(expected, TimeZone::utc());
    for (const auto& item : reference->allItems()) item->ready = item->ready || !item->download;
    EXPECT_EQ(app->playlist()->write(), reference->write());
  }
}

// A schema that reads $ENV finds nothing of the player's environment.
TEST(JsonQuery, RunsWithAnEmptyEnvironment) {
  // Put into the test's own environment, so a query that inherited it would list at least this
  // name.
  testing::ScopedEnv secret("OBLANTO_QUERY_TEST_SECRET", "do-not-leak");
  const JsonQueryResult result = runJsonQuery(jsonQueryProgram(), "$ENV | keys", "{}", std::chrono::seconds(10));
  ASSERT_TRUE(result.first) << result.error.value_or("");
  // The keys of an environment without variables are an empty list.
  EXPECT_EQ(result.first->trimmed().toStdString(), "[]");
}

TEST_F(AdvertisingAppTest, RunawayAndBrokenQueriesAreStoppedAndThePlaylistKept) {
  // A valid JSON object, so it is its size and not its form that stops it.
  writeFile(dir_ / "nginx/www/big.json", "{\"pad\":\"" + std::string(20 * 1024 * 1024, 'x') + "\"}");
  auto app = make(direct(nginx_.url("/playlist.json")));
  ASSERT_NE(app->playlist(), nullptr);
  // Taken as text before the failures, to compare with after each of them.
  const std::string kept = app->playlist()->write().dump();
  struct Case {
    const char* name;
    std::string query;
    std::string url;
    std::string line;  // the error and the parser's text after it, when the case fixes them
  };
  // The first query never ends and the second would build a list of a billion numbers, so both
  // need limits from outside. The last two fail before any query runs, and their lines quote the
  // query as it was set and not as rendered.
  const std::vector<Case> cases = {
      {"a query that calls itself for ever", "def f: f; f", "/playlist.json", ""},
      {"a query that fills the memory", "[range(1e9)]", "/playlist.json", ""},
      {"a query that does not compile", ".items[", "/playlist.json", ""},
      {"an answer of 20 MB", ".", "/big.json", ""},
      {"a schema that is no template", ".{{#open", "/playlist.json",
       "could not turn parser into a usable template, format of parser whenn error occurred: .{{#open"},
      {"a schema that does not render", ".{{> broken}}", "/playlist.json",
       "could not Render Template for parser, format of parser whenn error occurred: .{{> broken}}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::LogLines log;
    auto s = direct(nginx_.url(c.url));
    s.parser = c.query;
    // One app goes through all the cases, so its playlist has to survive each failure in turn.
    app->updateSettings(s);
    app->waitUntilIdle();
    // Exactly one line per failed request, whichever part of the work failed.
    EXPECT_EQ(log.count("Error when requesting playlist: "), 1) << log.text();
    if (!c.line.empty()) {
      EXPECT_EQ(log.count("Error when requesting playlist: " + c.line + "\n"), 1) << log.text();
    }
    EXPECT_TRUE(app->isReady());
    ASSERT_NE(app->playlist(), nullptr);
    EXPECT_EQ(app->playlist()->write().dump(), kept);
  }
}

// The answer's text is whole, but its length says 1,000 bytes: the connection ended short of it,
// and neither a request nor a download takes it for an answer.
TEST(AppRequests, AnAnswerCutShortOfItsLengthIsNoAnswer) {
  testing::TempDir dir;
  std::ofstream(dir.path() / "playlist.json") << "[]";
  testing::RedirectingHttpServer server(QString::fromStdString(dir.path().string()));
  ASSERT_NE(server.port(), 0);
  NetworkThread network(QStringLiteral("app-requests"));
  const AppRequestLimits limits;
  AppRequest cut;
  cut.url = QUrl(QString::fromStdString(server.url("cut")));
  // Asks repeatedly over the same network thread, so a short answer has to be refused on every try
  // and by both ways of asking.
  for (int i = 0; i < 4; ++i) {
    const AppAnswer asked = sendAppRequest(network, cut, limits);
    EXPECT_FALSE(asked.answered) << "try " << i << ": " << asked.body.toStdString();
    EXPECT_FALSE(asked.error.isEmpty()) << "try " << i;
    const AppAnswer fetched = downloadAppFile(network, cut, limits, dir.path() / "cut.xml");
    EXPECT_FALSE(fetched.answered) << "try " << i;
    EXPECT_FALSE(fetched.error.isEmpty()) << "try " << i;
  }
  // The counterpart: the same server and thread deliver a whole answer, so the refusals above come
  // from the missing bytes and not from the set-up.
  AppRequest whole;
  whole.url = QUrl(QString::fromStdString(server.url("playlist.json")));
  const AppAnswer answer = sendAppRequest(network, whole, limits);
  EXPECT_TRUE(answer.answered) << answer.error.toStdString();
  EXPECT_EQ(answer.body, QByteArray("[]"));
}

// A report of a content update as the server's task would carry it.
struct Report {
  std::string uuid;
  std::string message;
  // 0 while the job runs, 1 when it is done and 2 when it failed or was superseded.
  int taskdone;
  AppTaskProgress progress;
};

// The files of the app's folder whose names start with `prefix`, or hold a writer's temporary mark.
std::vector<std::string> leftovers(const fs::path& folder) {
  // Looks at the folder itself and not at those inside it. An empty result means that every
  // download was either moved into place or cleaned up.
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    if (name.rfind(".download-", 0) == 0 || name.find(".tmp-") != std::string::npos) out.push_back(name);
  }
  return out;
}

// Adds what content jobs need: server locations that misbehave in set ways, a reporter that
// collects what a job tells the server, and tasks to start jobs with. A test starts a job, waits
// until the app is idle and then reads the reports by the task's uuid.
class ContentJobTest : public AdvertisingAppTest {
 protected:
  // Below /cd/ and /evil/ the answer suggests a file name, the second one a name that climbs out
  // of the folder. /loop redirects to itself without end, and the last two send slowly, at 256 KiB
  // and 2 MiB a second.
  static std::string contentLocations() {
    return "    location /missing/ { return 404; }\n"
           "    location /cd/ { add_header Content-Disposition 'attachment; filename=clip.mp4'; }\n"
           "    location /evil/ { add_header Content-Disposition 'attachment; filename=\"../../x\"'; }\n"
           "    location /loop { return 302 /loop; }\n"
           "    location /slow/ { limit_rate 256k; }\n"
           "    location /paced/ { limit_rate 2m; }\n";
  }
  AppTaskReporter reporter() {
    // Copies the task's fields at the time of the call, because its progress moves on afterwards.
    // The lock is needed as the reports may come from another thread.
    return [this](const AppContentTask& task, const std::string& message, int done) {
      std::lock_guard lock(mutex_);
      reports_.push_back({task.uuid, message, done, task.progress});
    };
  }
  // Keeps the order in which the reports came, so back() is the job's last word.
  std::vector<Report> reports(const std::string& uuid) {
    std::lock_guard lock(mutex_);
    std::vector<Report> out;
    for (const auto& r : reports_)
      if (r.uuid == uuid) out.push_back(r);
    return out;
  }
  AppContentTask task(const std::string& uuid) {
    AppContentTask t;
    t.uuid = uuid;
    // The definition's fields are template values for the job: "who" turns "{{who}}" in an address
    // into "demo".
    t.definition = json{{"appIdentifier", "advertising.demoapp"}, {"who", "demo"}};
    return t;
  }
  // The folder of the app that make() creates when no other name is given.
  fs::path folder() const { return dir_ / "external/demoapp"; }
  std::vector<Report> reports_;
};

TEST_F(ContentJobTest, AJobFetchesWhatIsMissingRefusesWhatWouldLeaveItsFolderAndRemovesWhatNoItemClaims) {
  testing::NginxServer media(dir_ / "media", contentLocations());
  // Differs from the text of the local kept.jpg, so the content tells whether the file was fetched
  // again.
  writeFile(dir_ / "media/www/media/kept.png", "kept picture");
  writeFile(dir_ / "media/www/cd/clip", "clip bytes");
  writeFile(dir_ / "media/www/evil/file", "evil bytes");
  const std::string base = media.url("");
  // Each item after the first stands for one outcome: a download, a 404, two awkward names of its
  // own, an awkward name from the answer, an endless redirect, two broken address templates and an
  // item that needs no file.
  writeFile(dir_ / "media/www/playlist.json", R"({"playlists":[{"items":[
    {"id":"claimed","newFileName":"kept","downloadURL":")" +
                                                  base + R"(/media/kept.png","duration":5,"type":"image"},
    {"id":"fresh","newFileName":"spot1","downloadURL":")" +
                                                  base + R"(/cd/clip?who={{who}}","duration":5,"type":"video"},
    {"id":"missing","downloadURL":")" + base + R"(/missing/x","duration":5},
    {"id":"dots","newFileName":"..","downloadURL":")" +
                                                  base + R"(/cd/clip","duration":5},
    {"id":"slash","newFileName":"a/b","downloadURL":")" +
                                                  base + R"(/cd/clip","duration":5},
    {"id":"evil","newFileName":"","downloadURL":")" +
                                                  base + R"(/evil/file","duration":5},
    {"id":"loop","downloadURL":")" + base + R"(/loop","duration":5},
    {"id":"unmade","downloadURL":")" + base + R"(/{{#open","duration":5},
    {"id":"unrendered","downloadURL":")" + base + R"(/{{> broken}}","duration":5},
    {"id":"plain","download":false,"url":"https://cdn.example/p.png","duration":5}]}]})");
  // What lies in the folder before: a file an item claims (any extension), a stale one, the
  // index's neighbours that stay, a link to a file outside, a folder with a stale file.
  fs::create_directories(folder() / "old");
  // The item's name is "kept" and its address ends in .png, yet this .jpg counts as its file: the
  // comparison leaves the extension out.
  writeFile(folder() / "kept.jpg", "already here");
  writeFile(folder() / "stale.bin", "nobody's");
  writeFile(folder() / ".DS_Store", "finder");
  writeFile(folder() / "old/leftover.txt", "nobody's either");
  writeFile(dir_ / "outside/target.txt", "not the app's");
  // The job clears the folder afterwards. Neither the link nor the file it points to may go with
  // the rest.
  fs::create_symlink(dir_ / "outside/target.txt", folder() / "link.txt");

  testing::LogLines log;
  auto s = direct(media.url("/playlist.json"));
  s.finishURL = base + "/done?app={{who}}";
  auto app = make(s);
  app->startContentUpdate(task("t1"), reporter());
  app->waitUntilIdle();

  EXPECT_TRUE(media.requests("/media/kept.png").empty()) << "a claimed file is not fetched again";
  EXPECT_EQ(readAll(folder() / "kept.jpg"), "already here");
  EXPECT_EQ(readAll(folder() / "spot1.mp4"), "clip bytes") << "the item's name with the answer's extension";
  EXPECT_EQ(media.requests("/cd/clip?who=demo").size(), 1u) << "the task's definition fills the address";
  EXPECT_EQ(readAll(folder() / "x"), "evil bytes") << "only the last part of a suggested name";
  EXPECT_EQ(readAll(folder() / "b.mp4"), "clip bytes") << "only the last part of an item's name";
  // Where the answer's "../../x" would have landed, two folders above the app's own.
  EXPECT_FALSE(fs::exists(dir_ / "x"));
  EXPECT_FALSE(fs::exists(folder() / "stale.bin"));
  EXPECT_FALSE(fs::exists(folder() / "old/leftover.txt"));
  // Only files are cleared; the emptied folder stays.
  EXPECT_TRUE(fs::is_directory(folder() / "old"));
  EXPECT_TRUE(fs::exists(folder() / ".DS_Store"));
  EXPECT_TRUE(fs::is_symlink(folder() / "link.txt")) << "a link is not the app's file";
  EXPECT_EQ(readAll(dir_ / "outside/target.txt"), "not the app's");
  for (const auto& e : fs::directory_iterator(folder()))
    EXPECT_EQ(e.path().filename().string().rfind(".download-", 0), std::string::npos) << e.path();
  EXPECT_EQ(media.requests("/done?app=demo").size(), 1u);

  // Progress before each download, 100 % after the walk, then the failure with its summary.
  const auto r = reports("t1");
  ASSERT_GE(r.size(), 3u);
  // Leaves out the last two reports, which are checked on their own. Written as i + 2 < size
  // because size - 2 would wrap around on an unsigned number below 2.
  for (std::size_t i = 0; i + 2 < r.size(); ++i) {
    EXPECT_EQ(r[i].message.rfind("Download In Progress: ", 0), 0u) << r[i].message;
    EXPECT_NE(r[i].message, "Download In Progress: 100%");
    EXPECT_EQ(r[i].taskdone, 0);
  }
  EXPECT_EQ(r[r.size() - 2].message, "Download In Progress: 100%");
  EXPECT_EQ(r[r.size() - 2].progress.percent, 100);
  // One failed item is enough to end the job as failed, although the others were fetched and the
  // index was written.
  EXPECT_EQ(r.back().taskdone, 2);
  // The summary names each failed item by its id with its own reason, so one failure does not hide
  // the next.
  for (const std::string part :
       {"\"missing\": \"error for request for", "statuscode: 404", "\"dots\": \"refused file name ..\"",
        "\"loop\": \"downloading error for url: ", "\"unmade\": \"failed to create template for unmade\"",
        "\"unrendered\": \"failed to process template for unrendered\""})
    EXPECT_NE(r.back().message.find(part), std::string::npos) << part << " in " << r.back().message;
  EXPECT_EQ(r.back().message.rfind("errors while downloading files: [", 0), 0u);
  EXPECT_EQ(r.back().progress.bytesContentgroupTotal, 10);
  EXPECT_EQ(log.count("errors while downloading files: "), 1);
  EXPECT_TRUE(app->isReady());

  // The index carries the items' files to the next start.
  const auto index = RemotePlaylist::parse(readAll(folder() / "playlistIndex.json"), TimeZone::utc());
  const auto items = index->allItems();
  EXPECT_TRUE(items[0]->ready);
  // For an item with a file, the index replaces the address by the local path, here the file that
  // was already lying there.
  EXPECT_EQ(items[0]->url, (folder() / "kept.jpg").string());
  EXPECT_EQ(items[1]->url, (folder() / "spot1.mp4").string());
  EXPECT_FALSE(items[2]->ready);
}

// An item's file is named by the last path component of its newFileName, as an answer's suggested
// name is: it lands in the app's folder whatever the name's folders, and the next job finds it
// there. Only "." and "..", which name no file, are refused.
TEST_F(ContentJobTest, AnItemsFileTakesTheLastPartOfItsName) {
  struct Case {
    std::string newFileName;
    std::string stored;  // the file in the app's folder; empty: refused
  };
  // "spot..6" shows that dots inside a name are harmless. "a/" has an empty last part, so the file
  // takes the name the answer suggests, clip.mp4.
  const std::vector<Case> cases = {
      {"spot1", "spot1.mp4"},
      {"a/b/spot2", "spot2.mp4"},
      {"../spot3", "spot3.mp4"},
      {"../../x/spot4", "spot4.mp4"},
      {"/abs/spot5", "spot5.mp4"},
      {"spot..6", "spot..6.mp4"},
      {"a/", "clip.mp4"},
      {"..", ""},
      {".", ""},
      {"a/..", ""},
      {"a/.", ""},
  };
  testing::NginxServer media(dir_ / "media", contentLocations());
  writeFile(dir_ / "media/www/cd/clip", "clip bytes");
  std::string items;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    if (i > 0) items += ",";
    const json item = {{"id", "i" + std::to_string(i)},
                       {"newFileName", cases[i].newFileName},
                       {"downloadURL", media.url("/cd/clip?n=" + std::to_string(i))},
                       {"duration", 5}};
    items += item.dump();
  }
  writeFile(dir_ / "media/www/playlist.json", R"({"playlists":[{"items":[)" + items + "]}]}");
  auto app = make(direct(media.url("/playlist.json")));
  app->startContentUpdate(task("t1"), reporter());
  app->waitUntilIdle();
  // The second job shows which files are found again. The counts below therefore cover both jobs.
  app->startContentUpdate(task("t2"), reporter());
  app->waitUntilIdle();
  ASSERT_FALSE(reports("t1").empty());
  const std::string summary = reports("t1").back().message;
  const auto index = RemotePlaylist::parse(readAll(folder() / "playlistIndex.json"), TimeZone::utc());
  ASSERT_TRUE(index);
  const auto indexed = index->allItems();
  // The index keeps the playlist's order, refused items included, so item i belongs to case i.
  ASSERT_EQ(indexed.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.newFileName);
    const auto fetched = media.requests("/cd/clip?n=" + std::to_string(i)).size();
    if (c.stored.empty()) {
      EXPECT_NE(summary.find("\"i" + std::to_string(i) + "\": \"refused file name " + c.newFileName + "\""),
                std::string::npos)
          << summary;
      // A refused name costs no request in either job: it is turned down before the download.
      EXPECT_EQ(fetched, 0u);
      EXPECT_FALSE(indexed[i]->ready);
      continue;
    }
    EXPECT_EQ(readAll(folder() / c.stored), "clip bytes");
    EXPECT_TRUE(indexed[i]->ready);
    EXPECT_EQ(indexed[i]->url, (folder() / c.stored).string());
    // A name of its own is found by the next job; without one the file is fetched again.
    EXPECT_EQ(fetched, c.stored == "clip.mp4" ? 2u : 1u);
  }
  // Nothing beside the app's folder.
  std::vector<std::string> outside;
  // Catches any file that landed one level up, as "../spot3" would have if its folders had
  // counted.
  for (const auto& e : fs::directory_iterator(dir_ / "external")) outside.push_back(e.path().filename().string());
  EXPECT_EQ(outside, std::vector<std::string>{"demoapp"});
  EXPECT_FALSE(fs::exists(dir_ / "x"));
  EXPECT_FALSE(fs::exists("/abs"));
}

// A newer update accepted while the done request is under way ends the job after its index is
// written: the app is ready by then, as after every job that got so far.
TEST_F(ContentJobTest, AJobSupersededAfterItsIndexHasMadeTheAppReady) {
  // The server and the test talk through files in this folder: "arrived" tells that the done
  // request has come, and "go" lets the answer out.
  testing::TempDir held;
  testing::LocalHttpServer done({QStringLiteral(OBLANTO_SOURCE_DIR "/tests/ads/held_answer_server.py"),
                                 QString::fromStdString(held.path().string())});
  ASSERT_NE(done.port(), 0);
  auto s = direct(nginx_.url("/playlist.json"));
  s.finishURL = done.url("done");
  auto app = make(s);
  ASSERT_TRUE(app->isReady());
  // The app has already reported states while it was made. Only those after this point belong to
  // the two jobs.
  const auto before = statuses().size();
  app->startContentUpdate(task("first"), reporter());
  // The second update must not start before this. Once the done request is out the first job has
  // written its index, whereas an earlier update would end it sooner and test something else.
  ASSERT_TRUE(testing::sleepUntil([&] { return fs::exists(held.path() / "arrived"); }, std::chrono::seconds(60)));
  app->startContentUpdate(task("second"), reporter());
  // Released only after the second update was accepted, so the first job is certain to find itself
  // superseded when its request returns.
  std::ofstream(held.path() / "go") << "go";
  app->waitUntilIdle();
  ASSERT_FALSE(reports("first").empty());
  EXPECT_EQ(reports("first").back().message, "superseded");
  ASSERT_FALSE(reports("second").empty());
  EXPECT_EQ(reports("second").back().message, "Done");
  const auto all = statuses();
  EXPECT_EQ(std::vector<AppStatus>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()),
            (std::vector<AppStatus>{AppStatus::loading, AppStatus::ready, AppStatus::loading, AppStatus::ready}))
      << "the first job is ready before the second begins";
}

TEST_F(ContentJobTest, AJobWithEveryItemReadyIsDoneAndASecondOneFetchesNothing) {
  testing::NginxServer media(dir_ / "media", contentLocations());
  writeFile(dir_ / "media/www/cd/clip", "clip bytes");
  writeFile(dir_ / "media/www/media/a.png", "a");
  const std::string base = media.url("");
  // Item a has no name of its own and item b takes the extension from the answer. The second job
  // has to find both files again.
  writeFile(dir_ / "media/www/playlist.json", R"({"playlists":[{"items":[
    {"id":"a","downloadURL":")" + base + R"(/media/a.png","duration":5,"type":"image"},
    {"id":"b","newFileName":"b","downloadURL":")" +
                                                  base + R"(/cd/clip","duration":5,"type":"video"}]}]})");
  testing::LogLines log;
  auto app = make(direct(media.url("/playlist.json")));
  app->startContentUpdate(task("t1"), reporter());
  app->waitUntilIdle();
  ASSERT_FALSE(reports("t1").empty());
  EXPECT_EQ(reports("t1").back().message, "Done");
  EXPECT_EQ(reports("t1").back().taskdone, 1);
  // Checked before the second job, which ends with a done request of its own. The two spaces in
  // the text are the gap left by the empty address.
  EXPECT_EQ(log.count("failed while sending done request to  with error: faild to create URL with: \n"), 1)
      << "an empty done address is no URL";
  app->startContentUpdate(task("t2"), reporter());
  app->waitUntilIdle();
  // Still one request each after two jobs.
  EXPECT_EQ(media.requests("/media/a.png").size(), 1u);
  EXPECT_EQ(media.requests("/cd/clip").size(), 1u);
  ASSERT_FALSE(reports("t2").empty());
  EXPECT_EQ(reports("t2").back().message, "Done");
  auto [main, fallback] = *app->remotePlaylistElements(SystemClock::shared().now(), TimeZone::utc());
  EXPECT_EQ(main.size(), 2u) << "both items play";
}

// An empty field of the settings or of the answer fails nothing: the job ends "Done", writes its
// index and clears the folder of what no item claims.
TEST_F(ContentJobTest, EmptyFieldsEndTheJobDone) {
  struct Case {
    const char* name;
    std::string playlist;
    std::string finishURL;  // after the server's address
    std::vector<std::string> lines;
    bool doneSent;
  };
  testing::NginxServer media(dir_ / "media", contentLocations());
  writeFile(dir_ / "media/www/media/a.png", "a");
  const std::string base = media.url("");
  const std::string oneItem =
      R"({"playlists":[{"items":[{"id":"a","downloadURL":")" + base + R"(/media/a.png","duration":5}]}]})";
  // The address and the lists are emptied one at a time and then together. A missing file or done
  // address only leaves a line in the log and does not make the job fail.
  const std::vector<Case> cases = {
      {"an empty done address",
       oneItem,
       "",
       {"failed while sending done request to  with error: faild to create URL with: \n"},
       false},
      {"a playlist without items",
       R"({"playlists":[{"items":[]}]})",
       "/done",
       {"no files ready after download\n"},
       true},
      {"a playlist without lists", R"({"playlists":[]})", "/done", {"no files ready after download\n"}, true},
      {"both",
       R"({"playlists":[]})",
       "",
       {"no files ready after download\n",
        "failed while sending done request to  with error: faild to create URL with: \n"},
       false},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // One name serves as app, folder, playlist file, task and done parameter, so the requests and
    // reports of the cases cannot mix on the shared server.
    const std::string name = "empty" + std::to_string(n++);
    const fs::path folder = dir_ / "external" / name;
    writeFile(folder / "stale.bin", "nobody's");
    writeFile(folder / ".DS_Store", "finder");
    writeFile(dir_ / "media/www" / (name + ".json"), c.playlist);
    auto s = direct(media.url("/" + name + ".json"));
    s.finishURL = c.finishURL.empty() ? "" : base + c.finishURL + "?app=" + name;
    auto app = make(s, name);
    ASSERT_NE(app, nullptr);
    // Made after the app's first request, so only the job's own lines are counted.
    testing::LogLines log;
    app->startContentUpdate(task(name), reporter());
    app->waitUntilIdle();
    const auto r = reports(name);
    ASSERT_GE(r.size(), 2u);
    // The progress reaches 100% even when there was nothing to fetch.
    EXPECT_EQ(r[r.size() - 2].message, "Download In Progress: 100%");
    EXPECT_EQ(r.back().message, "Done");
    EXPECT_EQ(r.back().taskdone, 1);
    for (const auto& line : c.lines) EXPECT_EQ(log.count(line), 1) << line << " in\n" << log.text();
    EXPECT_EQ(log.count("errors while downloading files"), 0);
    EXPECT_EQ(media.requests("/done?app=" + name).size(), c.doneSent ? 1u : 0u);
    EXPECT_TRUE(fs::exists(folder / "playlistIndex.json"));
    EXPECT_TRUE(fs::exists(folder / ".DS_Store"));
    EXPECT_FALSE(fs::exists(folder / "stale.bin"));
    EXPECT_TRUE(app->isReady());
  }
}

// Files come side by side, and a quick one may end before a slow one started earlier: each is
// still moved into place in the playlist's order, and every item is ready with the file its name
// gives. Of two items naming one file the first fetches it and the later one, which waits for
// it, takes it without a request.
TEST_F(ContentJobTest, FilesComeAtOnceAndTakeTheirPlacesInThePlaylistsOrder) {
  testing::NginxServer media(dir_ / "media", contentLocations());
  // At 256 KiB a second this takes about a second, long enough for the small files that start
  // beside it to end first.
  const std::string slow(256 * 1024, 's');
  writeFile(dir_ / "media/www/slow/first.png", slow);
  writeFile(dir_ / "media/www/media/second.png", "second");
  // First and last in the playlist share the name "same", with six quick items between them that
  // need no waiting.
  std::string items = R"({"id":"first","newFileName":"same","downloadURL":")" + media.url("/slow/first.png") +
                      R"(","duration":5,"type":"image"})";
  for (int i = 0; i < 6; ++i) {
    const std::string name = "n" + std::to_string(i);
    writeFile(dir_ / ("media/www/media/" + name + ".png"), name);
    items += R"(,{"id":")" + name + R"(","downloadURL":")" + media.url("/media/" + name + ".png") +
             R"(","duration":5,"type":"image"})";
  }
  items += R"(,{"id":"second","newFileName":"same","downloadURL":")" + media.url("/media/second.png") +
           R"(","duration":5,"type":"image"})";
  writeFile(dir_ / "media/www/playlist.json", R"({"playlists":[{"items":[)" + items + "]}]}");
  auto app = make(direct(media.url("/playlist.json")));
  app->startContentUpdate(task("t1"), reporter());
  app->waitUntilIdle();
  ASSERT_FALSE(reports("t1").empty());
  EXPECT_EQ(reports("t1").back().message, "Done");
  // The two files differ in content, so this shows whose bytes are there: the first item's,
  // although the later one's file is far smaller.
  EXPECT_EQ(readAll(folder() / "same.png"), slow) << "the first item's file";
  EXPECT_TRUE(media.requests("/media/second.png").empty()) << "the later item found the file there";
  EXPECT_EQ(media.requests("/slow/first.png").size(), 1u);
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(readAll(folder() / ("n" + std::to_string(i) + ".png")), "n" + std::to_string(i));
  EXPECT_TRUE(leftovers(folder()).empty());
  const auto index = RemotePlaylist::parse(readAll(folder() / "playlistIndex.json"), TimeZone::utc());
  for (const auto& item : index->allItems()) {
    EXPECT_TRUE(item->ready) << *item->id;
    // An item without a name of its own has a file called like its id here, because id and address
    // use the same name.
    const std::string file = item->id == "first" || item->id == "second" ? "same" : *item->id;
    EXPECT_EQ(item->url, (folder() / (file + ".png")).string());
  }
}

// The app's folder below one whose name is Latin-1: the local path an item takes is no UTF-8 text,
// so the playlist has no JSON form. No index is written, and the request and the job go on.
TEST_F(ContentJobTest, APlaylistWithoutAJsonFormWritesNoIndexAndTheJobGoesOn) {
  // The byte e9 followed by a plain letter is no valid UTF-8, while the file system takes it as it
  // is.
  const fs::path external = dir_ / "ext\xe9rieur";
  // Lies there before the app starts, so item a takes this local path and brings the bad byte into
  // the playlist.
  writeFile(external / "demoapp/a.png", "picture a");  // item a's file
  AdvertisingAppEnvironment env = environment();
  env.externalFolder = [external]() -> std::optional<fs::path> { return external; };
  testing::LogLines log;
  // Made directly and not through make(), which would use the fixture's own folder.
  auto app = AdvertisingApp::make("demoapp", direct(nginx_.url("/playlist.json")), env, [](AppStatus) {});
  ASSERT_NE(app, nullptr);
  app->waitUntilIdle();
  EXPECT_TRUE(app->isReady());
  ASSERT_NE(app->playlist(), nullptr);
  // Counting is by exact case: this lower-case line comes from a request for the playlist, the one
  // with a capital F below from the job's own writing of the index.
  EXPECT_EQ(log.count("failed to encode data with error: "), 1) << log.text();
  app->startContentUpdate(task("t1"), reporter());
  app->waitUntilIdle();
  EXPECT_EQ(log.count("failed to encode data with error: "), 2) << "the job's own request";
  EXPECT_EQ(log.count("Failed to encode data with error: "), 1) << log.text();
  ASSERT_FALSE(reports("t1").empty());
  EXPECT_EQ(reports("t1").back().message, "Done");
  EXPECT_FALSE(fs::exists(external / "demoapp/playlistIndex.json"));
  EXPECT_TRUE(fs::exists(external / "demoapp/a.png"));
}

TEST_F(ContentJobTest, ANewerUpdateSupersedesTheOneBeforeIt) {
  testing::NginxServer media(dir_ / "media", contentLocations());
  writeFile(dir_ / "media/www/media/a.png", "a");
  writeFile(dir_ / "media/www/playlist.json", R"({"playlists":[{"items":[
    {"id":"a","downloadURL":")" + media.url("/media/a.png") +
                                                  R"(","duration":5,"type":"image"}]}]})");
  auto app = make(direct(media.url("/playlist.json")));
  app->startContentUpdate(task("first"), reporter());
  // Follows at once, without waiting for the first job to get anywhere. That one must still send a
  // last report, so that its task does not stay open.
  app->startContentUpdate(task("second"), reporter());
  app->waitUntilIdle();
  const auto first = reports("first");
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first.back().message, "superseded");
  EXPECT_EQ(first.back().taskdone, 2);
  ASSERT_FALSE(reports("second").empty());
  EXPECT_EQ(reports("second").back().message, "Done");
  EXPECT_EQ(app->currentDownloadID(), "second");
  // The two jobs together fetch the file once.
  EXPECT_EQ(media.requests("/media/a.png").size(), 1u);
}

TEST_F(ContentJobTest, AJobWithoutAPlaylistEndsFailedAndReady) {
  auto app = make(direct(nginx_.url("/missing/none.json")));
  app->startContentUpdate(task("t1"), reporter());
  app->waitUntilIdle();
  const auto r = reports("t1");
  // A single report: without a playlist there is nothing to walk through, so no progress comes
  // before the failure.
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].message, "No playlistdata found");
  EXPECT_EQ(r[0].taskdone, 2);
  EXPECT_TRUE(app->isReady());
}

// A tmpfs of `kib` KiB at `where` while it lives, mounted in the test's own mount namespace
// (tests/support/in-own-mountns), so nobody else sees it and it goes with the test.
class SmallTmpfs {
 public:
  SmallTmpfs(const fs::path& where, int kib) : where_(where) {
    // Without a mount namespace of its own the test must not mount anything, so the object stays
    // unmounted and why() keeps its first text.
    if (std::getenv("OBLANTO_OWN_MOUNTNS") == nullptr) return;
    fs::create_directories(where_);
    auto [out, code] = run("mount", {"-t", "tmpfs", "-o", QStringLiteral("size=%1k").arg(kib), "oblanto-small",
                                     QString::fromStdString(where_.string())});
    mounted_ = code == 0;
    // Keeps what mount printed, so the skipped test says why.
    if (!mounted_) why_ = out;
  }
  ~SmallTmpfs() {
    // Only what was mounted here is unmounted. As a local of the test it ends before the fixture's
    // folder is removed, so that folder is no mount point by then.
    if (mounted_) run("umount", {QString::fromStdString(where_.string())});
  }
  bool mounted() const { return mounted_; }
  const std::string& why() const { return why_; }

 private:
  fs::path where_;
  bool mounted_ = false;
  std::string why_ = "no mount namespace of the test's own";
};

// The app's folder on a small file system that fills up: a download that does not fit leaves
// neither its part nor a file under its name, the item stays unready with one log line and the
// job ends failed with the summary; on a disk full to the last byte the index cannot be written
// either, and the old one stays whole. The large file comes paced, so that the small one, which
// comes beside it, has landed before the disk is full.
TEST_F(ContentJobTest, ADiskThatFillsUpKeepsNothingBrokenAndTheOldIndex) {
  // Mounted where environment() puts the apps' folder, and before the app is made. Of its 1024 KiB
  // the small file takes 100, so the 4 MiB one cannot fit.
  SmallTmpfs disk(dir_ / "external", 1024);
  if (!disk.mounted()) GTEST_SKIP() << disk.why();
  testing::NginxServer media(dir_ / "media", contentLocations());
  const std::string small(100 * 1024, 's');
  writeFile(dir_ / "media/www/media/fits.png", small);
  writeFile(dir_ / "media/www/paced/huge.bin", std::string(4 * 1024 * 1024, 'h'));
  const std::string base = media.url("");
  // Kept apart from the whole playlist because the second one repeats these items and adds
  // another.
  const std::string items = R"({"id":"fits","newFileName":"fits","downloadURL":")" + base +
                            R"(/media/fits.png","duration":5,"type":"image"},
    {"id":"huge","downloadURL":")" +
                            base + R"(/paced/huge.bin","duration":5,"type":"video"})";
  writeFile(dir_ / "media/www/playlist.json", R"({"playlists":[{"items":[)" + items + "]}]}");
  auto app = make(direct(media.url("/playlist.json")));
  ASSERT_NE(app, nullptr);
  // Runs one job and checks all that both rounds have in common, then returns the log for what
  // differs. It uses EXPECT throughout, since ASSERT does not work in a function that returns a
  // value.
  const auto failedJob = [&](const std::string& uuid) {
    testing::LogLines log;
    app->startContentUpdate(task(uuid), reporter());
    EXPECT_TRUE(app->waitUntilIdle(std::chrono::seconds(120)));
    EXPECT_EQ(log.count("error while downloading form url " + base + "/paced/huge.bin with error: "), 1) << log.text();
    EXPECT_NE(log.text().find("/paced/huge.bin with error: writing the file failed: No space left on device"),
              std::string::npos)
        << log.text();
    const auto r = reports(uuid);
    EXPECT_FALSE(r.empty());
    if (r.empty()) return log.text();
    EXPECT_EQ(r.back().taskdone, 2);
    // The summary names the large file alone, so the small one beside it counts as fetched.
    EXPECT_EQ(r.back().message,
              "errors while downloading files: [\"huge\": \"downloading error for url: " + base + "/paced/huge.bin\"]");
    EXPECT_TRUE(app->isReady());
    EXPECT_EQ(readAll(folder() / "fits.png"), small);
    EXPECT_FALSE(fs::exists(folder() / "huge.bin"));
    EXPECT_TRUE(leftovers(folder()).empty()) << leftovers(folder()).front();
    return log.text();
  };

  failedJob("t1");
  // Kept as the exact text, to show later that the failed write did not touch it.
  const std::string index = readAll(folder() / "playlistIndex.json");
  const auto written = RemotePlaylist::parse(index, TimeZone::utc());
  ASSERT_NE(written, nullptr);
  EXPECT_TRUE(written->allItems()[0]->ready);
  EXPECT_FALSE(written->allItems()[1]->ready);

  // Full to the last byte (by another app's folder): the claimed file is not fetched again, and
  // the new index, which would list one item more, cannot be written.
  writeFile(dir_ / "media/www/playlist.json",
            R"({"playlists":[{"items":[)" + items +
                R"(,{"id":"later","download":false,"url":"https://cdn.example/l.png"}]}]})");
  {
    std::ofstream ballast(dir_ / "external/ballast", std::ios::binary);
    const std::string block(64 * 1024, 'b');
    // Stops at the first write that does not fit. The flush after each block brings the error out
    // at once instead of leaving it in the stream's buffer. The file lies beside the app's folder,
    // so the job does not clear it away.
    while (ballast.write(block.data(), static_cast<std::streamsize>(block.size())) && ballast.flush()) {
    }
  }
  const std::string log = failedJob("t2");
  // One request over both jobs: the file was found on the full disk.
  EXPECT_EQ(media.requests("/media/fits.png").size(), 1u);
  EXPECT_NE(log.find("Failed to save playlistIndex.json with error "), std::string::npos) << log;
  EXPECT_EQ(readAll(folder() / "playlistIndex.json"), index);
  fs::remove(dir_ / "external/ballast");
}

}  // namespace
}  // namespace oblanto

// The tests need their own main because Qt's processes and network want an application object,
// which has to exist before the first test and outlive the last.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
