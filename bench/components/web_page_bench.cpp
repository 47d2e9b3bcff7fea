// The web component against Debian's chromium-headless-shell, same page, same run:
// - first contentful paint of one local page (the page reports it from a PerformanceObserver to
//   the server that serves it), median of five fresh loads each; target within 1.5x;
// - memory: RSS and PSS of the player with its web processes showing 1, 2 and 4 web components,
//   per extra component, against chromium's per extra tab; target within 1.5x.
// Needs an X display:  tests/support/with-xvfb build/release/bench/web_page_bench
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "components/bench_display.h"
#include "components/icon_font.h"
#include "core/volume/volume_state.h"
#include "factory/default_component_factory.h"
#include "media/web/web_view_model.h"
#include "playback/play_control.h"
#include "support/content_elements.h"
#include "support/temp_dir.h"

namespace oblanto {
namespace {

using bench::runFor;

// python3 -m http.server on loopback over the bench's page; it logs the paint reports.
class PageServer {
 public:
  // Port 0 lets the system pick a free port, which is then read back from the line http.server
  // prints at start-up ("... port 40123 ..."). The wait ends after 20 s, and port_ stays 0 if no
  // such line came.
  explicit PageServer(const QString& folder) {
    // http.server announces its port on standard output but logs requests on standard error.
    // Merging them puts both the port and the paint reports into out_.
    process_.setProcessChannelMode(QProcess::MergedChannels);
    // With -u Python doesn't buffer its output. On a pipe the port line could otherwise sit in the
    // buffer while the loop below waits for it.
    process_.start(QStringLiteral("/usr/bin/python3"),
                   {"-u", "-m", "http.server", "0", "--bind", "127.0.0.1", "--directory", folder});
    const QRegularExpression served(QStringLiteral("port (\\d+)"));
    QElapsedTimer waited;
    waited.start();
    while (port_ == 0 && waited.elapsed() < 20000) {
      runFor(50);
      read();
      const auto m = served.match(QString::fromUtf8(out_));
      if (m.hasMatch()) port_ = m.captured(1).toInt();
    }
  }
  ~PageServer() {
    process_.kill();
    process_.waitForFinished(5000);
  }
  QString url(const QString& query) const {
    return QStringLiteral("http://127.0.0.1:%1/page.html?%2").arg(port_).arg(query);
  }
  // The paint time the page with this tag reported, in ms; negative while none came.
  double paint(const QString& tag) {
    read();
    // The page's fetch for /fcp leaves a request line in the log whatever the server answers, for
    // example "GET /fcp?tag=player0&t=84.5", which gives 84.5. Tags go into the pattern unescaped
    // and through encodeURIComponent in the page, so keep them to letters, digits and hyphens.
    const QRegularExpression report(QStringLiteral("GET /fcp\\?tag=%1&t=([0-9.]+)").arg(tag));
    const auto m = report.match(QString::fromUtf8(out_));
    return m.hasMatch() ? m.captured(1).toDouble() : -1;
  }

 private:
  // Output is appended and never dropped, so a line that arrives in two pieces still matches
  // later, and reports can be looked up in any order.
  void read() { out_ += process_.readAll(); }
  QProcess process_;
  QByteArray out_;
  int port_ = 0;
};

// The query string of the page's own address is the tag it reports. `buffered: true` also delivers
// a paint that came before the observer was registered. startTime counts from the start of the
// navigation, so launching a browser or building a view isn't part of the figure.
const char* kPage = R"(<!DOCTYPE html><html><head><meta charset="utf-8"><title>bench</title>
<style>body{margin:0;font:40px sans-serif;background:#fff} p{margin:40px}</style></head>
<body><h1>First paint</h1><p>A local page with a heading, a paragraph and a small inline picture.</p>
<svg width="200" height="100"><rect width="200" height="100" fill="#2a6f97"/></svg>
<script>
new PerformanceObserver(function (list) {
  list.getEntries().forEach(function (e) {
    if (e.name === 'first-contentful-paint')
      fetch('/fcp?tag=' + encodeURIComponent(location.search.slice(1)) + '&t=' + e.startTime);
  });
}).observe({ type: 'paint', buffered: true });
</script></body></html>)";

// Summed over processes, RSS counts a shared page once for each process that maps it, while PSS
// splits it between them. That makes PSS the fairer total for a process tree.
struct Memory {
  double rssMiB = 0, pssMiB = 0;
};

// Rss and Pss of a process and all its descendants.
Memory treeMemory(pid_t root) {
  // First records every process's parent, then climbs from each process towards root and adds up
  // those that arrive there. Both steps use one snapshot, so a process started in between isn't
  // counted.
  std::map<pid_t, pid_t> parents;
  for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
    bool ok = false;
    const pid_t pid = entry.toInt(&ok);
    if (!ok) continue;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The command name stands in parentheses and may itself hold spaces or a ')', so parsing
    // starts after the last one: "812 (a) b) S 640 ..." gives state S and parent 640.
    const auto close = text.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int ppid = 0;
    if (std::sscanf(text.c_str() + close + 1, " %c %d", &state, &ppid) == 2) parents[pid] = ppid;
  }
  Memory total;
  for (const auto& [pid, ppid] : parents) {
    pid_t p = pid;
    // Stops at root, at pid 1 or below, or at a parent absent from the snapshot. With root 100 and
    // parents 130→120→100, process 130 is counted; a chain that ends at 1 is not.
    while (p != root && p > 1) {
      auto it = parents.find(p);
      if (it == parents.end()) break;
      p = it->second;
    }
    if (p != root) continue;
    // Values are in kB, hence the division by 1024. The header line and other keys, such as
    // "Pss_Anon:", are skipped to the end of the line, and a file that can't be read adds nothing.
    std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string key;
    long long kib = 0;
    std::string unit;
    while (smaps >> key) {
      if (key == "Rss:" && smaps >> kib >> unit) total.rssMiB += kib / 1024.0;
      else if (key == "Pss:" && smaps >> kib >> unit) total.pssMiB += kib / 1024.0;
      else smaps.ignore(1 << 20, '\n');
    }
  }
  return total;
}

// Sorts its own copy, so the caller's order stays. Five values give index 2, the true middle; an
// even count gives the upper of the two middle ones.
double median(std::vector<double> v) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The player's side: web components in one window, each its own model and page.
class PlayerPages {
 public:
  PlayerPages() : home_("OBLANTO_HOME", dir_.path().string()) {
    PlaybackEnvironment env;
    env.timers = &timers_;
    env.factory = &factory_;
    env.volumeState = &volume_;
    env.contentDirectory = [this] { return dir_.path(); };
    control_ = std::make_unique<PlayControl>(env);
    window_.setColor(Qt::black);
    window_.resize(1920, 1080);
    window_.show();
  }
  ~PlayerPages() {
    // The QML items hold their model as a bare QObject pointer, so they must go before the models.
    items_.clear();
    models_.clear();
    runFor(200);
  }
  // With several pages each address gets its own suffix: "?pm2" with count 2 becomes "?pm2-0" and
  // "?pm2-1". The caller must wait for exactly these tags; a single page keeps the address
  // unchanged.
  void show(const QString& url, int count) {
    for (int i = 0; i < count; ++i) {
      auto c = testing::element("web" + std::to_string(models_.size()), ComponentType::website);
      c->params->position = {"relative", 0, 0, 0, 1, 1};
      c->data->setUrl(url.toStdString() + (count > 1 ? "-" + std::to_string(i) : ""));
      c->data->cacheActive = false;
      ContentRef ref = testing::refOf(*c);
      auto m = std::make_shared<WebViewModel>(c, ref, *control_);
      QQmlComponent component(&engine_,
                              QUrl::fromLocalFile(OBLANTO_SOURCE_DIR "/qml/media/web/WebsiteComponentView.qml"));
      auto* item = qobject_cast<QQuickItem*>(
          component.createWithInitialProperties({{"model", QVariant::fromValue<QObject*>(m.get())}}));
      // A view that fails to load is reported and left out, and its model is released with `m`.
      // Its page then never reports a paint.
      if (!item) {
        std::fprintf(stderr, "%s\n", component.errorString().toUtf8().constData());
        continue;
      }
      item->setParentItem(window_.contentItem());
      item->setSize(QSizeF(1920, 1080));
      models_.push_back(m);
      items_.emplace_back(item);
    }
  }
  void clear() {
    items_.clear();
    models_.clear();
    runFor(500);
  }

 private:
  testing::TempDir dir_;
  testing::ScopedEnv home_;
  QtPlaybackTimers timers_;
  DefaultComponentFactory factory_;
  VolumeState volume_;
  // Declared after the timers, factory and volume whose addresses it was given, so it is destroyed
  // before them.
  std::unique_ptr<PlayControl> control_;
  QQmlEngine engine_;
  QQuickWindow window_;
  std::vector<std::shared_ptr<WebViewModel>> models_;
  std::vector<std::unique_ptr<QQuickItem>> items_;
};

// chromium-headless-shell with a fresh profile, showing one page per tab: the first from its
// command line, the others opened through its DevTools endpoint on loopback.
class Chromium {
 public:
  explicit Chromium(const std::vector<QString>& urls) {
    // Each instance has its own empty profile folder, so no load profits from an earlier one's
    // cache. Debugging port 0 lets the browser choose, and the choice is read from its error
    // output below.
    QStringList args{QStringLiteral("--no-sandbox"), QStringLiteral("--user-data-dir=") + profile_.path().c_str(),
                     QStringLiteral("--window-size=1920,1080"), QStringLiteral("--remote-debugging-address=127.0.0.1"),
                     QStringLiteral("--remote-debugging-port=0")};
    if (!urls.empty()) args << urls.front();
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    process_.start(QStringLiteral("/usr/bin/chromium-headless-shell"), args);
    process_.waitForStarted(20000);
    // "DevTools listening on ws://127.0.0.1:<port>/..." on its error output.
    const QRegularExpression listening(QStringLiteral("ws://127\\.0\\.0\\.1:(\\d+)/"));
    QByteArray err;
    int port = 0;
    QElapsedTimer waited;
    waited.start();
    while (port == 0 && waited.elapsed() < 30000) {
      runFor(50);
      err += process_.readAllStandardError();
      if (const auto m = listening.match(QString::fromUtf8(err)); m.hasMatch()) port = m.captured(1).toInt();
    }
    // Starts at 1 because the command line already opened the first address. Each tab's request is
    // answered, or given up after 20 s, before the next is sent; without a port no further tabs
    // are opened.
    for (std::size_t i = 1; i < urls.size() && port != 0; ++i) {
      QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/json/new?%2").arg(port).arg(urls[i])));
      QNetworkReply* reply = manager_.put(request, QByteArray());
      QElapsedTimer answered;
      answered.start();
      while (!reply->isFinished() && answered.elapsed() < 20000) runFor(20);
      reply->deleteLater();
    }
  }
  // Asks the browser to quit and kills it only after 5 s. The last wait makes sure it has ended
  // before profile_ goes, and returns at once if it already had.
  ~Chromium() {
    process_.terminate();
    if (!process_.waitForFinished(5000)) process_.kill();
    process_.waitForFinished(5000);
  }
  pid_t pid() const { return static_cast<pid_t>(process_.processId()); }

 private:
  testing::TempDir profile_;
  QProcess process_;
  QNetworkAccessManager manager_;
};

// Waits (bounded) for the paint report of a tag.
double waitPaint(PageServer& server, const QString& tag) {
  // Returns -1 if no report came within 60 s.
  QElapsedTimer waited;
  waited.start();
  double t = -1;
  while ((t = server.paint(tag)) < 0 && waited.elapsed() < 60000) runFor(50);
  return t;
}

void BM_WebPageAgainstChromium(benchmark::State& state) {
  if (std::getenv("DISPLAY") == nullptr) {
    state.SkipWithError("needs an X display: run it under tests/support/with-xvfb");
    return;
  }
  testing::TempDir site;
  // The temporary stream closes at the end of this statement, so the page is complete on disk
  // before the server starts.
  std::ofstream(site.path() / "page.html") << kPage;
  PageServer server(QString::fromStdString(site.path().string()));
  std::vector<double> player, chromium;
  std::map<int, Memory> playerMemory, chromiumMemory;
  for (auto _ : state) {
    // Player and browser take turns, each in its own scope, so one is torn down before the other
    // starts and they don't compete for the CPU.
    for (int run = 0; run < 5; ++run) {
      {
        PlayerPages pages;
        const QString tag = QStringLiteral("player%1").arg(run);
        pages.show(server.url(tag), 1);
        player.push_back(waitPaint(server, tag));
      }
      {
        const QString tag = QStringLiteral("chromium%1").arg(run);
        Chromium browser({server.url(tag)});
        chromium.push_back(waitPaint(server, tag));
      }
    }
    for (int count : {1, 2, 4}) {
      {
        PlayerPages pages;
        const QString tag = QStringLiteral("pm%1").arg(count);
        pages.show(server.url(tag), count);
        // These tags must match the ones show() builds: "pm1" for one page, "pm4-0" to "pm4-3" for
        // four. Chromium's below carry the index even for a single page ("cm1-0").
        for (int i = 0; i < count; ++i) waitPaint(server, count > 1 ? tag + QStringLiteral("-%1").arg(i) : tag);
        runFor(2000);
        // The tree starts at the benchmark itself, so the Python server and everything else the
        // process holds count too. The difference between page counts below takes that fixed share
        // out.
        playerMemory[count] = treeMemory(getpid());
      }
      {
        std::vector<QString> urls;
        for (int i = 0; i < count; ++i) urls.push_back(server.url(QStringLiteral("cm%1-%2").arg(count).arg(i)));
        Chromium browser(urls);
        for (int i = 0; i < count; ++i) waitPaint(server, QStringLiteral("cm%1-%2").arg(count).arg(i));
        runFor(2000);
        chromiumMemory[count] = treeMemory(browser.pid());
      }
    }
  }
  const double fcpPlayer = median(player), fcpChromium = median(chromium);
  // From one page to four is three extra pages: 600 MiB and 900 MiB give 100 MiB each. The
  // two-page figures are only printed.
  const double perPlayerRss = (playerMemory[4].rssMiB - playerMemory[1].rssMiB) / 3;
  const double perChromiumRss = (chromiumMemory[4].rssMiB - chromiumMemory[1].rssMiB) / 3;
  const double perPlayerPss = (playerMemory[4].pssMiB - playerMemory[1].pssMiB) / 3;
  const double perChromiumPss = (chromiumMemory[4].pssMiB - chromiumMemory[1].pssMiB) / 3;
  state.counters["fcp_player_ms"] = fcpPlayer;
  state.counters["fcp_chromium_ms"] = fcpChromium;
  state.counters["fcp_ratio"] = fcpChromium > 0 ? fcpPlayer / fcpChromium : 0;
  state.counters["extra_pss_ratio"] = perChromiumPss > 0 ? perPlayerPss / perChromiumPss : 0;
  std::printf("first contentful paint, median of 5: player %.0f ms, chromium-headless-shell %.0f ms, ratio %.2f "
              "(target at most 1.5)\n",
              fcpPlayer, fcpChromium, fcpChromium > 0 ? fcpPlayer / fcpChromium : 0.0);
  for (int count : {1, 2, 4})
    std::printf(
        "%d page(s): player with its web processes RSS %.0f MiB PSS %.0f MiB; chromium RSS %.0f MiB PSS %.0f MiB\n",
        count, playerMemory[count].rssMiB, playerMemory[count].pssMiB, chromiumMemory[count].rssMiB,
        chromiumMemory[count].pssMiB);
  std::printf(
      "per extra page: player RSS %.0f MiB PSS %.0f MiB, chromium RSS %.0f MiB PSS %.0f MiB; ratio RSS %.2f PSS %.2f "
      "(target at most 1.5)\n",
      perPlayerRss, perPlayerPss, perChromiumRss, perChromiumPss,
      perChromiumRss > 0 ? perPlayerRss / perChromiumRss : 0.0,
      perChromiumPss > 0 ? perPlayerPss / perChromiumPss : 0.0);
}
// The body does its own repeats, so a single iteration keeps the library from running it again to
// fill its minimum time.
BENCHMARK(BM_WebPageAgainstChromium)->Iterations(1)->Unit(benchmark::kSecond);

char benchName[] = "web_page_bench";
// Runs during static initialisation, before main. The graphics API and
// QtWebEngineQuick::initialize() must come before the application object is created, and the font
// is loaded after it.
QGuiApplication* const app = [] {
  // Chromium's sandbox refuses to run as root, so it is switched off for that user alone.
  if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  QtWebEngineQuick::initialize();
  QGuiApplication* a = bench::startGuiApplication(benchName);
  loadIconFont();
  return a;
}();

}  // namespace
}  // namespace oblanto
