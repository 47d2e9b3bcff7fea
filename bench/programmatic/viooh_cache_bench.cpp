// The VIOOH client's creative cache and its ads against the fake exchange and nginx on 127.0.0.1
// (run in the release preset): build/release/bench/viooh_cache_bench
//   cache fill     a manifest of 50 creatives of 2 MB at 8 MB/s: the client made until the last
//                  file is stored and the clean-up ran, against curl fetching the same 50 files
//                  one after another; the median of 3 runs each, alternating. Target: <= 1.2x.
//   second start   a new client over the same folder: the creative bytes nginx sent. Target: 0.
//   bid to frame   100 ads of a stored creative, the exchange answering at once: from the bid to
//                  the first frame the window swapped with the creative's picture, p50 and p95.

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/volume/volume_state.h"
#include "factory/vast_component_services.h"
#include "media/image/image_view_model.h"
#include "media/video/media_video_player.h"
#include "playback/play_control.h"
#include "programmatic/viooh_app.h"
#include "programmatic/viooh_component_view_model.h"
#include "programmatic/viooh_fixture.h"
#include "support/content_elements.h"
#include "support/event_loop_wait.h"
#include "support/nginx_server.h"
#include "support/temp_dir.h"

namespace {

using namespace oblanto;
using nlohmann::json;

constexpr int kCreatives = 50;
constexpr std::size_t kCreativeBytes = 2 * 1000 * 1000;
constexpr int kRuns = 3;
constexpr int kAds = 100;

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// An image item of the view whose picture is loaded.
bool pictureReady(QQuickItem* item) {
  if (item->inherits("QQuickImage") && item->property("status").toInt() == 1) return true;
  for (QQuickItem* child : item->childItems())
    if (pictureReady(child)) return true;
  return false;
}

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  const auto i = static_cast<std::size_t>(std::min<double>(v.size() - 1, p * static_cast<double>(v.size())));
  return v[i];
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  oblanto::testing::TempDir dir;
  oblanto::testing::ScopedEnv home("OBLANTO_HOME", dir.path().string());
  oblanto::testing::NginxServer nginx(dir.path() / "nginx", "    location /c/ { limit_rate 8m; }\n");
  oblanto::testing::FakeExchange exchange(dir.path() / "exchange");
  if (nginx.port() == 0 || exchange.port() == 0) {
    std::fprintf(stderr, "nginx or the exchange did not start: %s\n", nginx.output().c_str());
    return 1;
  }
  json files = json::object();
  std::string curl = "curl -s";
  for (int i = 0; i < kCreatives; ++i) {
    const std::string path = "/c/creative" + std::to_string(i) + ".png";
    nginx.write(path, std::string(kCreativeBytes, static_cast<char>('a' + i % 26)));
    files["k" + std::to_string(i)] = {{"path", nginx.url(path)}};
    curl += " -o /dev/null " + nginx.url(path);
  }
  QProcess::execute("/usr/bin/ffmpeg",
                    {"-loglevel", "error", "-y", "-f", "lavfi", "-i", "color=c=red:s=64x36", "-frames:v", "1",
                     QString::fromStdString((nginx.www() / "c/red.png").string())});
  files["red"] = {{"path", nginx.url("/c/red.png")}};
  exchange.control(
      {{"manifest", {{"status", 200}, {"body", {{"data", {{"attributes", {{"files", files}}}}}}}}},
       {"bids", {{{"status", 200}, {"body", {{"id", "red"}, {"fileLocation", nginx.url("/c/red.png")}}}}}}});

  VolumeState volume;
  QtPlaybackTimers timers;
  PlaybackEnvironment env;
  env.timers = &timers;
  env.volumeState = &volume;
  env.contentDirectory = [&dir] { return dir.path(); };
  env.timeZone = [] { return TimeZone::utc(); };
  PlayControl control(env);
  const json settings = oblanto::testing::vioohSettings(exchange);
  const auto folder = dir.path() / "viooh";
  auto makeApp = [&] {
    VioohApp::Environment e;
    e.timers = &timers;
    e.directory = folder;
    const json data = {{"advertising", {{"viooh", settings}}}};
    e.templateData = [data] { return data; };
    auto client = std::make_shared<VioohApp>(VioohSettings::from(settings, json::object()), e);
    VioohApp::set(control, client);
    oblanto::testing::spinUntil([&] { return client->refreshed(); }, 600000);
    return client;
  };

  // Cache fill against curl.
  std::vector<double> ours, theirs;
  for (int run = 0; run < kRuns; ++run) {
    std::filesystem::remove_all(folder);
    QElapsedTimer t;
    t.start();
    makeApp();
    ours.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
    t.restart();
    QProcess::execute("/bin/sh", {"-c", QString::fromStdString(curl)});
    theirs.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
  }
  const double ratio = median(ours) / median(theirs);
  std::printf("cache fill: %.0f ms for %d creatives of %zu bytes, curl %.0f ms: ratio %.2f (target <= 1.2): %s\n",
              median(ours), kCreatives + 1, kCreativeBytes, median(theirs), ratio, ratio <= 1.2 ? "met" : "missed");

  // A second start over the same folder.
  const std::size_t before = nginx.requests().size();
  auto client = makeApp();
  long long bytes = 0;
  const auto requests = nginx.requests();
  for (std::size_t i = before; i < requests.size(); ++i) bytes += requests[i].bytes;
  std::printf("second start: %lld creative bytes fetched (target 0): %s\n", bytes, bytes == 0 ? "met" : "missed");

  // Bid to first frame.
  QQmlEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/"));
  QQmlComponent viewComponent(
      &engine, QUrl::fromLocalFile(QStringLiteral(OBLANTO_SOURCE_DIR "/qml/programmatic/VioohComponentView.qml")));
  if (!viewComponent.isReady()) {
    std::fprintf(stderr, "%s\n", viewComponent.errorString().toStdString().c_str());
    return 1;
  }
  QQuickWindow window;
  window.resize(320, 180);
  window.show();
  VioohServices services = vioohComponentServices(
      [](const QUrl& url, PlaybackTimers& t) { return sharedVideoPlayer(new MediaVideoPlayer(url, t)); });
  std::vector<double> latencies;
  for (int ad = 0; ad < kAds; ++ad) {
    auto c = oblanto::testing::element("viooh", ComponentType::viooh, 0, 0, 1, 1);
    c->params->time.duration = 1;
    QElapsedTimer t;
    t.start();
    auto model = std::make_shared<VioohComponentViewModel>(c, oblanto::testing::refOf(*c), control, std::nullopt,
                                                           std::nullopt, true, false, services);
    model->play();
    std::unique_ptr<QQuickItem> view(qobject_cast<QQuickItem*>(
        viewComponent.createWithInitialProperties({{"model", QVariant::fromValue<QObject*>(model.get())}})));
    view->setParentItem(window.contentItem());
    view->setSize(QSizeF(320, 180));
    // The first frame swapped once the creative's picture is loaded.
    bool drawn = false;
    auto swapped = QObject::connect(&window, &QQuickWindow::frameSwapped, [&] {
      if (dynamic_cast<ImageViewModel*>(model->model()) != nullptr && pictureReady(view.get())) drawn = true;
    });
    oblanto::testing::spinUntil([&] { return drawn; }, 30000);
    QObject::disconnect(swapped);
    latencies.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
    view.reset();
    model.reset();
  }
  std::printf("bid to first frame over %d ads: p50 %.1f ms, p95 %.1f ms\n", kAds, percentile(latencies, 0.5),
              percentile(latencies, 0.95));
  return 0;
}
