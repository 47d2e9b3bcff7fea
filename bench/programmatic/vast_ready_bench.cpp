// The VAST component's preparation against an ad server on 127.0.0.1 (nginx, media at 4 MB/s): a
// wrapper whose in-line document has three creatives of 5 MB each.
//   time to ready   the component made until its controller and the nested one are ready, against
//                   curl's own time (the sum of its time_total) fetching the same two documents and
//                   then the three media heads (-I) one after another in one process (--next), so
//                   curl's start is not counted; 25 runs each, alternating, the ratio run by run
//                   (min / median / max). Target: <= 2x. A run whose curl failed, or whose
//                   component prepared fewer than the three creatives, fails. Beside it, for
//                   what is Qt's own: one QNetworkAccessManager kept over the runs making the
//                   same five requests as the component does (the documents, then each media GET
//                   ended at its headers), and the component against that.
//   media bytes     with cacheActive, over three cycles, the bytes nginx sent per creative
//                   ($body_bytes_sent) against the file size: the probe's bytes (near 0 in every
//                   cycle), the first cycle at most 2.05x (here the cache's own download: no
//                   picture is shown), and no media bytes from the second cycle on.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "content/cache_manager.h"
#include "core/volume/volume_state.h"
#include "curl_transfers.h"
#include "factory/default_component_factory.h"
#include "factory/vast_component_services.h"
#include "machine_load.h"
#include "media/video/media_video_player.h"
#include "playback/play_control.h"
#include "programmatic/vast_view_model.h"
#include "round_figures.h"
#include "support/content_elements.h"
#include "support/event_loop_wait.h"
#include "support/nginx_server.h"
#include "support/temp_dir.h"

namespace {

using namespace oblanto;

constexpr std::size_t kMediaBytes = 5 * 1000 * 1000;
constexpr int kRuns = 25;

bool settled(const VastDataController& c) {
  if (c.failedToLoad()) return true;
  if (!c.readytoPlay()) return false;
  for (const auto& e : c.preparedList())
    if (auto* nested = dynamic_cast<VastViewModel*>(e.model.get()); nested && !settled(*nested->currentController()))
      return false;
  return true;
}

std::size_t creatives(const VastDataController& c) {
  std::size_t n = 0;
  for (const auto& e : c.preparedList()) {
    if (auto* nested = dynamic_cast<VastViewModel*>(e.model.get())) n += creatives(*nested->currentController());
    else ++n;
  }
  return n;
}

std::string media(const std::string& base, int i) {
  return "<Creative sequence=\"" + std::to_string(i) + "\"><Linear><Duration>00:00:10</Duration><MediaFiles>" +
         "<MediaFile delivery=\"progressive\" type=\"video/mp4\" width=\"1920\" height=\"1080\">" + base + "/media/c" +
         std::to_string(i) + ".mp4</MediaFile></MediaFiles></Linear></Creative>";
}

// The five requests with a bare Qt client, one after another; the milliseconds they took, or a
// negative value when one failed.
double bareQtTransfers(QNetworkAccessManager& manager, const std::string& base) {
  QElapsedTimer t;
  t.start();
  for (const char* path : {"/wrapper.xml", "/inline.xml", "/media/c1.mp4", "/media/c2.mp4", "/media/c3.mp4"}) {
    const bool media = std::string(path).rfind("/media/", 0) == 0;
    QNetworkRequest request(QUrl(QString::fromStdString(base + path)));
    if (!media) request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    QNetworkReply* reply = manager.get(request);
    int status = 0;
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, media, &status] {
      status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
      if (media) reply->abort();
    });
    if (!testing::spinUntil([reply] { return reply->isFinished(); }, 30000)) status = 0;
    if (reply->isOpen()) reply->readAll();
    reply->deleteLater();
    if (status != 200) return -1;
  }
  return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  testing::TempDir dir;
  testing::ScopedEnv home("OBLANTO_HOME", dir.path().string());
  testing::NginxServer nginx(dir.path() / "nginx",
                             "    location /px/ { return 204; }\n    location /media/ { limit_rate 4m; }\n");
  if (nginx.port() == 0) {
    std::fprintf(stderr, "nginx did not start: %s\n", nginx.output().c_str());
    return 1;
  }
  const std::string base = nginx.url("");
  for (int i = 1; i <= 3; ++i) nginx.write("media/c" + std::to_string(i) + ".mp4", std::string(kMediaBytes, 'v'));
  nginx.write("inline.xml", "<VAST version=\"3.0\"><Ad id=\"i\"><InLine><Impression>" + base +
                                "/px/imp</Impression><Creatives>" + media(base, 1) + media(base, 2) + media(base, 3) +
                                "</Creatives></InLine></Ad></VAST>");
  nginx.write("wrapper.xml", "<VAST version=\"3.0\"><Ad id=\"w\"><Wrapper><VASTAdTagURI>" + base +
                                 "/inline.xml</VASTAdTagURI><Creatives><Creative><Linear/></Creative></Creatives>"
                                 "</Wrapper></Ad></VAST>");

  VolumeState volume;
  QtPlaybackTimers timers;
  DefaultComponentFactory factory;
  PlaybackEnvironment env;
  env.timers = &timers;
  env.factory = &factory;
  env.volumeState = &volume;
  env.contentDirectory = [&dir] { return dir.path(); };
  env.timeZone = [] { return TimeZone::utc(); };
  PlayControl control(env);
  CacheManager::Environment cacheEnv;
  cacheEnv.cacheDirectory = dir.path() / "cache";
  CacheManager cache(cacheEnv);

  VastServices services = vastComponentServices(
      [](const QUrl& url, PlaybackTimers& t) { return sharedVideoPlayer(new MediaVideoPlayer(url, t)); });
  services.cachedURL = [&cache](const QUrl& remote) { return cache.cachedURL(remote); };
  auto load = [&](bool cacheActive) {
    auto c = testing::element("vast", ComponentType::vast, 0, 0, 1, 1);
    c->data->setUrl(base + "/wrapper.xml");
    c->data->cacheActive = cacheActive;
    auto m =
        std::make_shared<VastViewModel>(c, testing::refOf(*c), control, std::nullopt, true, false, nullptr, services);
    testing::spinUntil([&] { return settled(*m->currentController()); }, 120000);
    return m;
  };

  // Time to ready, against curl's own time for the same requests one after another.
  const QString url = QString::fromStdString(base);
  const std::vector<QStringList> transfers = {{url + "/wrapper.xml"},
                                              {url + "/inline.xml"},
                                              {"-I", url + "/media/c1.mp4"},
                                              {"-I", url + "/media/c2.mp4"},
                                              {"-I", url + "/media/c3.mp4"}};
  std::vector<double> ours, theirs, ratios, bareQt, bareRatios;
  QNetworkAccessManager bareManager;
  bool runsFailed = false;
  const double loadBefore = bench::loadAverage();
  for (int run = 0; run < kRuns; ++run) {
    QElapsedTimer t;
    t.start();
    auto m = load(false);
    ours.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
    if (creatives(*m->currentController()) != 3) runsFailed = true;
    const bench::CurlTransfers curl = bench::curlTransfers(transfers);
    if (!curl.ok) runsFailed = true;
    double total = 0;
    for (double ms : curl.ms) total += ms;
    theirs.push_back(total);
    ratios.push_back(total > 0 ? ours.back() / total : 0);
    const double bare = bareQtTransfers(bareManager, base);
    if (bare < 0) runsFailed = true;
    bareQt.push_back(bare);
    bareRatios.push_back(bare > 0 ? ours.back() / bare : 0);
  }
  const double ratio = bench::medianOf(ratios);
  std::printf("time to ready (min / median / max of %d runs): %s ms, curl's transfers %s ms; ratio %s (target <= 2): "
              "%s; load average %.1f to %.1f\n",
              kRuns, bench::spreadOf(ours, "%.1f").c_str(), bench::spreadOf(theirs, "%.1f").c_str(),
              bench::spreadOf(ratios).c_str(), ratio <= 2 ? "met" : "missed", loadBefore, bench::loadAverage());
  std::printf("Qt's own client for the same requests: %s ms, its median %.2f times curl's; the component against "
              "it %s\n",
              bench::spreadOf(bareQt, "%.1f").c_str(), bench::medianOf(bareQt) / bench::medianOf(theirs),
              bench::spreadOf(bareRatios).c_str());
  if (runsFailed)
    std::printf("FAILED: curl or the bare client failed, or the component prepared fewer than 3 creatives in a run\n");

  // Media bytes per creative over three cycles with the cache.
  bool cacheTargets = true;
  for (int cycle = 1; cycle <= 3; ++cycle) {
    const std::size_t before = nginx.requests().size();
    auto m = load(true);
    cache.waitForQueuedJobs();
    const auto requests = nginx.requests();
    std::map<std::string, long long> total, probe;
    for (std::size_t i = before; i < requests.size(); ++i) {
      const auto& r = requests[i];
      if (r.uri.rfind("/media/", 0) != 0) continue;
      total[r.uri] += r.bytes;
      if (r.bytes < static_cast<long long>(kMediaBytes)) probe[r.uri] += r.bytes;
    }
    for (int i = 1; i <= 3; ++i) {
      const std::string uri = "/media/c" + std::to_string(i) + ".mp4";
      const double share = static_cast<double>(total[uri]) / kMediaBytes;
      const bool met = cycle == 1 ? share <= 2.05 && probe[uri] < 256 * 1024 : total[uri] == 0;
      cacheTargets = cacheTargets && met;
      std::printf("cycle %d %s: %lld bytes (%.3fx the file), probe %lld bytes: %s\n", cycle, uri.c_str(), total[uri],
                  share, probe[uri], met ? "met" : "missed");
    }
  }
  std::printf("media bytes with cacheActive: %s\n", cacheTargets ? "met" : "missed");
  return runsFailed ? 1 : 0;
}
