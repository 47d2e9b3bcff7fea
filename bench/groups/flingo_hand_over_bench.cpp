// The hand-over round trip to a real actor: from the hub's send of a picture by URL to the
// actor's answer handled, against curl POSTing the same body to the same actor from the
// controller's namespace, in the same run, alternating. curl's figure is its own time_total of the
// second of two POSTs made by one process (--next): the connection is set up, as the hub's is,
// and curl's start is not counted. The summary gives both as min / median / max, the ratio of the
// medians and the ratio pair by pair, and beside them the same POST made by Qt's HTTP client alone,
// the hub's own, to tell what of the hub's time is the client's. Run on side a of two namespaces with
// private DNS-SD daemons, the actor (a built player) on side b under an X server of its own:
//   OBLANTO_PLAYER=build/release/bin/oblanto tests/support/with-dns-sd-pair
//     build/release/bench/groups_flingo_hand_over_bench
// Target: ours / curl <= 1.3 (medians).

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/settings/settings.h"
#include "core/peer_address_rule.h"
#include "curl_transfers.h"
#include "event_waits.h"
#include "groups/bonjour_service.h"
#include "groups/flingo_hub.h"
#include "machine_load.h"
#include "round_figures.h"

namespace oblanto {
namespace {

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

QCoreApplication& app() {
  static int argc = 1;
  static char name[] = "flingo_hand_over_bench";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* a = new QCoreApplication(argc, argv);
  return *a;
}

QStringList onSideB(const QStringList& command) {
  return QStringList{"netns", "exec", QString::fromStdString(env("DNSSD_NS_B")), "env",
                     "DBUS_SYSTEM_BUS_ADDRESS=" + QString::fromStdString(env("DNSSD_BUS_B"))} +
         command;
}

void BM_HandOverAgainstCurl(benchmark::State& state) {
  app();
  if (env("DNSSD_NS_B").empty() || env("OBLANTO_PLAYER").empty()) {
    state.SkipWithError("run under tests/support/with-dns-sd-pair with OBLANTO_PLAYER set");
    return;
  }
  QTemporaryDir home;
  QDir(home.path()).mkpath("actor/config");
  QDir(home.path()).mkpath("runtime");
  QDir(home.path()).mkpath("media");
  QFile::setPermissions(home.filePath("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  {
    QFile f(home.filePath("actor/config/settings.json"));
    f.open(QIODevice::WriteOnly);
    f.write(R"({"flingoType":"actor","RegisteredBefore":true})");
  }
  QImage red(64, 64, QImage::Format_RGB32);
  red.fill(Qt::red);
  red.save(home.filePath("media/a.png"));
  // The actor's X server on a display no other server on the machine holds: one in a namespace that
  // picked its own number would take that of a server elsewhere.
  QProcess xvfb, actor, media;
  const QString displayFile = home.filePath("display");
  xvfb.start("ip", onSideB({OBLANTO_SOURCE_DIR "/scripts/x-server-on-free-display", displayFile, "Xvfb", "-screen", "0",
                            "640x360x24", "-nolisten", "tcp"}));
  bench::waitUntil([&] { return QFile::exists(displayFile); }, 90000);
  QString display;
  {
    QFile f(displayFile);
    if (f.open(QIODevice::ReadOnly)) display = ":" + QString::fromLatin1(f.readAll()).trimmed();
  }
  actor.start("ip", onSideB({"env", "OBLANTO_HOME=" + home.filePath("actor"),
                             "XDG_RUNTIME_DIR=" + home.filePath("runtime"), "QTWEBENGINE_DISABLE_SANDBOX=1",
                             "DISPLAY=" + display, QString::fromStdString(env("OBLANTO_PLAYER"))}));
  const QString ownAddress = QString::fromStdString(env("DNSSD_ADDR_A"));
  media.start("python3", {"-m", "http.server", "8081", "--bind", ownAddress, "--directory", home.filePath("media")});

  qputenv("OBLANTO_HOME", home.filePath("controller").toUtf8());
  settings::flingoType.set("controller");
  settings::enableFlingoTouchpad.set(false);  // the actor replaces its layer on every hand-over
  settings::selectedFlingoScreen.set(env("DNSSD_ADDR_B"));
  FlingoHub hub(FlingoHub::Options{"BENCH", std::nullopt});
  BonjourService::Options o;
  o.serial = "BENCH";
  o.computerName = [] { return std::string("bench"); };
  o.hostName = [] { return std::string("bench-host"); };
  o.ipAddress = [] { return env("DNSSD_ADDR_A"); };
  o.peerSecret = [] { return std::string(); };
  o.isPeer = [](const QHostAddress& a) { return isPeerAddress(a); };
  BonjourService bonjour(std::move(o), hub, nullptr);
  bonjour.start();
  auto end = [&] {
    for (QProcess* p : {&media, &actor, &xvfb}) {
      p->terminate();
      if (!p->waitForFinished(20000)) p->kill(), p->waitForFinished(5000);
    }
  };
  if (!bench::waitUntil([&] { return hub.connectionReady(); }, 180000)) {
    state.SkipWithError("the actor was not found");
    end();
    return;
  }
  const std::string url = "http://" + env("DNSSD_ADDR_A") + ":8081/a.png";
  nlohmann::json body{{"url", url}};
  completeHandOver(body, FlingoType::image, "top", false, true);
  const QString target = "http://" + QString::fromStdString(env("DNSSD_ADDR_B")) + ":8005/flingo";

  std::vector<double> ours, theirs, ratios, client;
  // Qt's HTTP client set up as the hub's: no proxy for a peer, a transfer timeout, redirects not
  // followed, the same header and body.
  QNetworkAccessManager network;
  network.setProxy(QNetworkProxy::NoProxy);
  auto clientPost = [&]() -> std::optional<double> {
    QNetworkRequest request{QUrl(target)};
    request.setTransferTimeout(60000);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QElapsedTimer t;
    t.start();
    std::unique_ptr<QNetworkReply> reply(network.post(request, QByteArray::fromStdString(body.dump())));
    if (!bench::waitUntil([&] { return reply->isFinished(); }) ||
        reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
      return std::nullopt;
    reply->readAll();
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
  };
  // Two first: the actor's first hand-over warms its factory and the picture cache; the bare
  // client's connection is made, as the hub's is.
  for (int warm = 0; warm < 2; ++warm) {
    bool done = false;
    hub.send(FlingoType::image, nlohmann::json{{"url", url}}, ScreenRegion::Top, true, [&](bool) { done = true; });
    bench::waitUntil([&] { return done; });
    clientPost();
  }
  const QStringList post = {"-X", "POST", "-d", QString::fromStdString(body.dump()), target};
  const double loadBefore = bench::loadAverage();
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    bool done = false, ok = false;
    hub.send(FlingoType::image, nlohmann::json{{"url", url}}, ScreenRegion::Top, true, [&](bool o) {
      done = true;
      ok = o;
    });
    if (!bench::waitUntil([&] { return done; }) || !ok) {
      state.SkipWithError("the hub's hand-over failed");
      break;
    }
    ours.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);

    const bench::CurlTransfers curl = bench::curlTransfers({post, post});
    if (!curl.ok) {
      state.SkipWithError("curl's hand-over failed");
      break;
    }
    theirs.push_back(curl.ms.back());
    ratios.push_back(theirs.back() > 0 ? ours.back() / theirs.back() : 0);

    // The same POST by Qt's HTTP client alone: what of the hub's time is the client's own.
    const std::optional<double> alone = clientPost();
    if (!alone) {
      state.SkipWithError("Qt's hand-over failed");
      break;
    }
    client.push_back(*alone);
  }
  end();
  const double ratio = bench::medianOf(theirs) > 0 ? bench::medianOf(ours) / bench::medianOf(theirs) : 0;
  state.counters["ours_ms"] = bench::medianOf(ours);
  state.counters["curl_ms"] = bench::medianOf(theirs);
  state.counters["ratio"] = ratio;
  std::printf("hand-over round trip (min / median / max of %zu): hub %s ms, curl's time_total %s ms; ratio of the "
              "medians %.2f (target <= 1.3): %s; pair by pair %s; Qt's HTTP client alone %s ms (%.2f of curl's "
              "median); load average %.1f to %.1f\n",
              ours.size(), bench::spreadOf(ours).c_str(), bench::spreadOf(theirs).c_str(), ratio,
              ratio <= 1.3 ? "met" : "missed", bench::spreadOf(ratios).c_str(), bench::spreadOf(client).c_str(),
              bench::medianOf(theirs) > 0 ? bench::medianOf(client) / bench::medianOf(theirs) : 0, loadBefore,
              bench::loadAverage());
}
BENCHMARK(BM_HandOverAgainstCurl)->Iterations(30)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace oblanto
