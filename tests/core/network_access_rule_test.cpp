// The network access rule: which addresses content, feeds and pages may make the player fetch, as
// a table over schemes, files and every spelling of this machine's addresses and names; then the
// bounded fetch and the views' network access manager against a real server that redirects.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QHostInfo>
#include <QNetworkInterface>
#include <QNetworkReply>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>

#include "core/bounded_fetch.h"
#include "core/network_access_rule.h"
#include "core/ruled_network_access_manager.h"
#include "support/event_loop_wait.h"
#include "support/folder_http_server.h"
#include "support/temp_dir.h"

namespace oblanto {
namespace {

namespace fs = std::filesystem;
using testing::spinUntil;

// An address of one of this machine's interfaces other than the loopback, if it has one.
std::optional<QString> interfaceAddress() {
  // Only IPv4 is taken, because the table puts the address into URLs without the brackets an IPv6
  // address needs, and also behind the ::ffff: prefix.
  for (const QHostAddress& a : QNetworkInterface::allAddresses())
    if (!a.isLoopback() && a.protocol() == QAbstractSocket::IPv4Protocol) return a.toString();
  return std::nullopt;
}

// A name the hosts file gives 127.0.0.1 besides "localhost" and the machine's own name.
std::optional<QString> loopbackAlias(const QString& own) {
  // Where the file cannot be opened, the first getline fails and the answer is none.
  std::ifstream hosts("/etc/hosts");
  std::string line;
  while (std::getline(hosts, line)) {
    std::istringstream fields(line);
    std::string address, name;
    // An empty line has no first field, and a comment line does not begin with "127.", so both are
    // passed over. rfind with position 0 tests the prefix only, which also admits 127.0.1.1.
    if (!(fields >> address) || address.rfind("127.", 0) != 0) continue;
    while (fields >> name) {
      if (name.starts_with('#')) break;
      const QString n = QString::fromStdString(name).toLower();
      // Names the table covers anyway are skipped, compared in lower case: localhost and names
      // below it, the machine's own name, and that name with ".local".
      if (n != "localhost" && !n.endsWith(".localhost") && n != own.toLower() && n != own.toLower() + ".local")
        return n;
    }
  }
  return std::nullopt;
}

TEST(NetworkAccessRule, ThePlayersApiByEveryNameAndAddressIsNoWebAddress) {
  const QString name = QHostInfo::localHostName();
  ASSERT_FALSE(name.isEmpty());
  struct Row {
    QString url;
    bool web;
  };
  std::vector<Row> rows = {
      {"https://example.com/feed.xml", true},
      {"http://example.com:8005/", true},  // another machine's port 8005
      {"http://192.0.2.1:8005/x", true},
      {"http://127.0.0.1:8080/feed.xml", true},  // another service of this machine
      {"http://127.0.0.1/", true},
      {"http://127.0.0.1:8005/skip?x=1", false},
      {"https://127.0.0.1:8005/", false},
      {"http://localhost:8005/", false},
      {"http://LocalHost.:8005/", false},
      {"http://app.localhost:8005/", false},
      {"http://[::1]:8005/", false},
      {"http://[0:0:0:0:0:0:0:1]:8005/", false},
      {"http://[::ffff:127.0.0.1]:8005/", false},
      {"http://[::ffff:7f00:1]:8005/", false},
      {"http://127.1:8005/", false},
      {"http://127.0.0.2:8005/", false},
      {"http://2130706433:8005/", false},
      {"http://0x7f000001:8005/", false},
      {"http://0177.0.0.1:8005/", false},
      {"http://127.0.0.1.:8005/", false},
      {"http://0.0.0.0:8005/", false},
      {"http://0:8005/", false},
      {"http://[::]:8005/", false},
      {"http://user:pw@127.0.0.1:8005/", false},
      {"http://" + name + ":8005/", false},
      {"http://" + name.toUpper() + ".:8005/", false},
      {"http://" + name + ".local:8005/", false},
      {"file:///etc/passwd", false},
      {"file://server/share/x.jpg", false},
      {"ftp://example.com/x", false},
      {"gopher://example.com/", false},
      {"data:image/png;base64,AAAA", false},
      {"javascript:alert(1)", false},
      {"qrc:/Oblanto/Web/main.js", false},
      {"about:blank", false},
      {"rtsp://example.com/live", false},
      {"http:///nohost", false},
      {"", false},
  };
  // Another name of 127.0.0.1 in the hosts file is judged by its address.
  if (const auto alias = loopbackAlias(name)) rows.push_back({"http://" + *alias + ":8005/", false});
  // These rows depend on the machine and are left out where it has no IPv4 address besides the
  // loopback. Port 8080 on the same address stays a web address, as it does on 127.0.0.1.
  if (const auto own = interfaceAddress()) {
    rows.push_back({"http://" + *own + ":8005/", false});
    rows.push_back({"http://[::ffff:" + *own + "]:8005/", false});
    rows.push_back({"http://" + *own + ":8080/", true});
  }
  for (const Row& row : rows) {
    // Strict parsing accepts valid URLs only, so QUrl does not mend a row's spelling before the
    // rule judges it.
    const QUrl url(row.url, QUrl::StrictMode);
    EXPECT_EQ(isWebAddress(url), row.web) << row.url.toStdString();
    // A media address is a web address or a file of the media folder: none of these is a file there.
    EXPECT_EQ(isMediaAddress(url, fs::path("/nonexistent-media")), row.web) << row.url.toStdString();
  }
}

// A file is judged by where its path leads once links and dots are resolved, not by how it is
// written. out.jpg lies in the folder but leads to /etc/passwd and is refused; in-link.jpg lies
// outside but leads to media/a.jpg and is allowed. The file need not exist yet. Without a folder
// no file is allowed, while a web address needs no folder.
TEST(NetworkAccessRule, FilesOnlyInsideTheContentsMediaFolder) {
  testing::TempDir dir;
  const fs::path media = dir / "group" / "media";
  fs::create_directories(media / "sub");
  std::ofstream(media / "a.jpg") << "x";
  std::ofstream(media / "sub" / "b.mp4") << "x";
  // It sits one level above the media folder's content, so "media/../secret.txt" begins with the
  // folder's path and yet leaves it.
  std::ofstream(dir / "group" / "secret.txt") << "x";
  fs::create_symlink("/etc/passwd", media / "out.jpg");
  fs::create_symlink(media / "a.jpg", dir / "in-link.jpg");
  auto file = [](const fs::path& p) { return QUrl::fromLocalFile(QString::fromStdString(p.string())); };
  struct Row {
    const char* what;
    QUrl url;
    std::optional<fs::path> folder;
    bool allowed;
  } rows[] = {
      {"a file of the folder", file(media / "a.jpg"), media, true},
      {"in a sub-folder", file(media / "sub" / "b.mp4"), media, true},
      {"not there yet, inside", file(media / "later.jpg"), media, true},
      {"beside the folder", file(dir / "group" / "secret.txt"), media, false},
      {"out by dots", QUrl("file://" + QString::fromStdString((media / ".." / "secret.txt").string())), media, false},
      {"a link out of it", file(media / "out.jpg"), media, false},
      {"a link into it from outside", file(dir / "in-link.jpg"), media, true},
      {"the folder itself", file(media), media, false},
      {"a system file", QUrl("file:///etc/passwd"), media, false},
      {"without a folder", file(media / "a.jpg"), std::nullopt, false},
      {"on another host", QUrl("file://server" + QString::fromStdString((media / "a.jpg").string())), media, false},
      {"the web still", QUrl("https://example.com/a.jpg"), std::nullopt, true},
  };
  for (const Row& row : rows) EXPECT_EQ(isMediaAddress(row.url, row.folder), row.allowed) << row.what;
}

// Serves a temporary folder holding feed.xml over HTTP. server_ is built from the path of dir_, so
// dir_ has to be declared first, and it is then also destroyed last.
class RuledFetches : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ofstream(dir_ / "feed.xml") << "<rss/>";
    ASSERT_NE(server_.port(), 0);
  }
  // Turns the asynchronous fetch into a blocking call. The callback hands its result to the
  // application object's thread, and spinUntil keeps the loop running until it has arrived, so got
  // is written and read on one thread without a lock. If nothing comes, the expectation fails and
  // an empty result is returned.
  FetchResult fetch(const std::string& url) {
    std::optional<FetchResult> got;
    FetchLimits limits;
    // Keep this below the 60 s wait underneath: a stalled fetch then ends by its own limit, while
    // got, to which the callback refers, still exists.
    limits.timeout = std::chrono::seconds(20);
    boundedFetch(widgetNetworkThread(), QUrl(QString::fromStdString(url)), limits,
                 [&](FetchResult r) { QMetaObject::invokeMethod(qApp, [&got, r = std::move(r)] { got = r; }); });
    EXPECT_TRUE(spinUntil([&] { return got.has_value(); }, 60000));
    return got.value_or(FetchResult{});
  }
  testing::TempDir dir_;
  testing::RedirectingHttpServer server_{QString::fromStdString(dir_.path().string())};
};

// A redirect's target is held to the same rule as the first address, but the error tells the two
// apart: the skip address is "not on the web" when asked for directly and "redirected off the web"
// when a redirect leads there.
TEST_F(RuledFetches, ABoundedFetchReachesTheWebOnlyAlsoThroughRedirects) {
  struct Row {
    std::string url;
    bool body;
    const char* error;
  } rows[] = {
      {server_.url("feed.xml"), true, ""},
      {server_.redirectTo(server_.url("feed.xml")), true, ""},
      {"file://" + (dir_ / "feed.xml").string(), false, "the address is not on the web"},
      {"http://127.0.0.1:8005/skip?x=1", false, "the address is not on the web"},
      {"http://[::ffff:127.0.0.1]:8005/skip?x=1", false, "the address is not on the web"},
      {server_.redirectTo("http://127.0.0.1:8005/skip?x=1"), false, "redirected off the web"},
      {server_.redirectTo("http://localhost:8005/skip?x=1", 307), false, "redirected off the web"},
      {server_.redirectTo("file:///etc/passwd", 302), false, ""},
  };
  for (const Row& row : rows) {
    const FetchResult result = fetch(row.url);
    EXPECT_EQ(result.body.has_value(), row.body) << row.url << ": " << result.error.toStdString();
    // An empty text means that the error is not compared. For the redirect to a file, a missing
    // body is all that is asked.
    if (*row.error) {
      EXPECT_EQ(result.error.toStdString(), row.error) << row.url;
    }
  }
}

// The feed's text is whole but its length says 1,000 bytes: the connection ended short of it.
TEST_F(RuledFetches, AnAnswerCutShortOfItsLengthHasNoBody) {
  // A body accepted in any one of the eight tries fails the test.
  for (int i = 0; i < 8; ++i) {
    const FetchResult result = fetch(server_.url("cut"));
    // The message may read the body, because gtest evaluates it only when the expectation fails,
    // which is when a body is there.
    EXPECT_FALSE(result.body.has_value()) << "try " << i << ": " << result.body->toStdString();
    EXPECT_FALSE(result.error.isEmpty()) << "try " << i;
  }
}

TEST_F(RuledFetches, TheViewsNetworkAccessManagerKeepsTheRule) {
  RuledNetworkAccessManager manager;
  // The reply is deleted when the lambda returns, so its error and its bytes are first copied into
  // the pair.
  auto get = [&](const std::string& url) {
    std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(QUrl(QString::fromStdString(url)))));
    EXPECT_TRUE(spinUntil([&] { return reply->isFinished(); }, 60000));
    return std::make_pair(reply->error(), reply->readAll());
  };
  EXPECT_EQ(get(server_.url("feed.xml")), std::make_pair(QNetworkReply::NoError, QByteArray("<rss/>")));
  EXPECT_EQ(get(server_.redirectTo(server_.url("feed.xml"))).second, QByteArray("<rss/>"));
  EXPECT_EQ(get("file://" + (dir_ / "feed.xml").string()).first, QNetworkReply::ContentAccessDenied);
  EXPECT_EQ(get("http://127.0.0.1:8005/skip?x=1").first, QNetworkReply::ContentAccessDenied);
  // When a redirect is refused, the test asks for some error without saying which; a refused first
  // address has to give ContentAccessDenied.
  EXPECT_NE(get(server_.redirectTo("http://[::1]:8005/skip?x=1")).first, QNetworkReply::NoError);
  EXPECT_NE(get(server_.redirectTo("file://" + (dir_ / "feed.xml").string())).first, QNetworkReply::NoError);
  // The same URL succeeds further down, with nothing but allowInlineData() called on the manager
  // in between.
  EXPECT_EQ(get("data:text/plain;base64,aGk=").first, QNetworkReply::ContentAccessDenied);

  // The views' manager also reads pictures given as bytes; a redirect still never ends there.
  manager.allowInlineData();
  EXPECT_EQ(get("data:text/plain;base64,aGk="), std::make_pair(QNetworkReply::NoError, QByteArray("hi")));
  EXPECT_NE(get(server_.redirectTo("data:text/plain;base64,aGk=", 302)).first, QNetworkReply::NoError);
  // Allowing inline data opens the data scheme alone; a file is refused as before.
  EXPECT_EQ(get("file://" + (dir_ / "feed.xml").string()).first, QNetworkReply::ContentAccessDenied);

  // A caller that follows no redirects reads the redirect itself.
  QNetworkRequest manual(QUrl(QString::fromStdString(server_.redirectTo(server_.url("feed.xml")))));
  manual.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  std::unique_ptr<QNetworkReply> reply(manager.get(manual));
  ASSERT_TRUE(spinUntil([&] { return reply->isFinished(); }, 60000));
  // 301 is the status of the redirect itself, since redirectTo was given no other here. The
  // unchanged URL shows as well that it was not followed.
  EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 301);
  EXPECT_EQ(reply->url(), manual.url());
}

}  // namespace
}  // namespace oblanto
