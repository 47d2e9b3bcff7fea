// The ad slot's switches and an advertising app's content job, over the real clock (run in the
// release preset under a private X server; an argument sets the number of switches):
//   tests/support/with-xvfb build/release/bench/ad_switch_bench
// The plan covers every day whole, so any hour of the run lands inside it. faketime does not
// suit: the media backend's timed waits then fail ("Failed to start video surface").
//   switch        a day of 10 s elements, pictures and films by turns, played by two ad slots side
//                 by side in one window, one making the announced elements ahead (preloading on)
//                 and one not: from each element's playback date to the first swapped frame that
//                 shows its picture, p50/p95/max over 30 switches. Target: p95 <= 16.7 ms with
//                 preloading; the figure without it beside it. And the resident memory each
//                 preloaded element costs. Beside them the frame interval, the offset of the frame
//                 nearest to each date (no switch can do better) and how many switches came in that
//                 frame: with a frame interval p95 above 20 ms the frames, not the switch, decide
//                 the figure, and the run does not judge the target. AD_SWITCHES=1 prints each
//                 switch with its element's kind and what the slot's clock told the frame.
//   content job   50 items of 2 MB from nginx on 127.0.0.1 (unlimited, and over a loopback shaped
//                 to 8 MB/s for all connections together) against curl fetching the same files
//                 one after another into a folder; the median of 3 runs each at full speed,
//                 alternating, one at 8 MB/s. Target: <= 1.2x. A second job with the same
//                 playlist: files fetched (target 0). The bench runs in a network namespace of
//                 its own (unshare -n, as root), whose loopback tc shapes.

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

#include "ads/ad_manager_component_controller.h"
#include "ads/ad_manager_component_view_model.h"
#include "ads/ad_scheduler.h"
#include "ads/advertising_app.h"
#include "ads/json_query.h"
#include "ads/presentation_clock.h"
#include "app/ad_manager_models.h"
#include "core/network_thread.h"
#include "core/volume/volume_state.h"
#include "factory/default_component_factory.h"
#include "media/video/video_frame_view.h"
#include "playback/play_control.h"
#include "playback/playback_timers.h"
#include "playlist/model/group_type.h"
#include "support/content_elements.h"
#include "support/generated_orders.h"
#include "support/nginx_server.h"
#include "support/stored_display_groups.h"
#include "support/temp_dir.h"

namespace {

using namespace oblanto;
using nlohmann::json;
namespace fs = std::filesystem;
using std::chrono::seconds;

constexpr int kItems = 50;
constexpr std::size_t kItemBytes = 2 * 1000 * 1000;
constexpr int kRuns = 3;

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const auto i = static_cast<std::size_t>(std::min<double>(v.size() - 1, p * static_cast<double>(v.size())));
  return v[i];
}
double median(std::vector<double> v) { return percentile(std::move(v), 0.5); }

// Runs the event loop until `done` or `ms` have passed, idle between events and checks: a loop that
// spins would take a core from the frames it times.
bool runUntil(const std::function<bool()>& done, int ms) {
  QEventLoop loop;
  QTimer check;
  QObject::connect(&check, &QTimer::timeout, &loop, [&] {
    if (done()) loop.quit();
  });
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  check.start(20);
  if (!done()) loop.exec();
  return done();
}
void runFor(int ms) {
  runUntil([] { return false; }, ms);
}

long residentKiB() {
  std::ifstream in("/proc/self/statm");
  long size = 0, resident = 0;
  in >> size >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

std::shared_ptr<OrderPosition> position(const std::string& id, const std::string& kind, const fs::path& file) {
  auto p = std::make_shared<OrderPosition>();
  p->id = id;
  p->mediaType = "media";
  p->realmediaType = kind;
  p->url = file.string();
  p->mediaId = id;
  p->mediaName = id;
  p->contentgroupId = "group";
  p->mediaDuration = 10;
  return p;
}

// Whether the layer draws its element's picture: a loaded image, or a film view that holds a frame.
bool drawsPicture(QQuickItem* item) {
  if (item->inherits("QQuickImage") && item->property("status").toInt() == 1) return true;
  if (auto* film = qobject_cast<VideoFrameView*>(item))
    if (!film->picture().isNull() || film->videoSink()->videoFrame().isValid()) return true;
  for (QQuickItem* child : item->childItems())
    if (drawsPicture(child)) return true;
  return false;
}

// One ad slot and what its frames showed: for each element number, the playback date it came
// with and the first swapped frame whose synchronised state drew its picture.
struct Slot {
  std::unique_ptr<AdScheduler> scheduler;
  std::shared_ptr<AdManagerComponentViewModel> model;
  std::unique_ptr<QQuickItem> view;
  std::map<int, TimePoint> dates;  // main thread
  std::map<int, std::string> kinds;
  // What its clock told the frame that published the element (lead, interval), when a frame did.
  struct Told {
    double lead = 0, interval = 0;
    std::chrono::system_clock::time_point at;  // when that frame was prepared
  };
  std::map<int, Told> told;
  int frameElement = 0;  // the element published when the frame being prepared began
  std::chrono::system_clock::time_point frameAt;
  std::mutex mutex;                // the rest: sync and swap (render thread)
  int synced = 0;                  // the element the last synchronised state drew
  std::map<int, std::chrono::system_clock::time_point> firstFrame;
};

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  // A network of its own, whose loopback the slow content job shapes for all its connections at
  // once; the X server is still reached through its socket file.
  if (std::getenv("AD_SWITCH_BENCH_NET") == nullptr) {
    setenv("AD_SWITCH_BENCH_NET", "1", 1);
    std::vector<char*> args = {const_cast<char*>("unshare"), const_cast<char*>("-n"), const_cast<char*>("--")};
    for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    execvp("unshare", args.data());
    std::fprintf(stderr, "no network of its own (unshare -n): %s\n", std::strerror(errno));
    return 1;
  }
  if (std::system("ip link set lo up") != 0) return 1;
  QGuiApplication app(argc, argv);
  // Fewer switches for a quick look: the first argument.
  const int kSwitches = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
  oblanto::testing::TempDir dir;
  oblanto::testing::ScopedEnv home("OBLANTO_HOME", dir.path().string());

  // ---- switches ----
  const fs::path media = dir.path() / "media";
  fs::create_directories(media);
  QProcess::execute("/usr/bin/ffmpeg", {"-loglevel", "error", "-y", "-f", "lavfi", "-i", "color=c=red:s=1280x720",
                                        "-frames:v", "1", QString::fromStdString((media / "picture.png").string())});
  QProcess::execute("/usr/bin/ffmpeg", {"-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc=s=1280x720:d=12:r=25",
                                        "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-movflags",
                                        "+faststart", QString::fromStdString((media / "film.mp4").string())});
  const std::vector<std::shared_ptr<OrderPosition>> plays = {position("picture", "image", media / "picture.png"),
                                                             position("film", "video", media / "film.mp4")};
  VolumeState volume;
  QtPlaybackTimers timers;
  DefaultComponentFactory factory;
  PlaybackEnvironment env;
  env.timers = &timers;
  env.factory = &factory;
  env.volumeState = &volume;
  env.contentDirectory = [&dir] { return dir.path(); };
  PlayControl control(env);
  std::vector<std::shared_ptr<GroupType>> tree;
  for (const auto level : {PlaylistLevel::root, PlaylistLevel::channel, PlaylistLevel::program, PlaylistLevel::timeline,
                           PlaylistLevel::slide}) {
    auto g = std::make_shared<GroupType>();
    g->id = tree.empty() ? "group" : "n";
    g->type = level;
    if (!tree.empty()) g->parent = tree.back();
    tree.push_back(g);
  }
  oblanto::testing::OrderItem order{"a", "order", "x"};
  order.dateFrom = 0;
  order.dateTo = 4102444800;  // 2100
  const auto orders = oblanto::testing::decodedOrders({order}, TimeZone::current());

  QQmlEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/"));
  QQmlComponent viewComponent(
      &engine, QUrl::fromLocalFile(QStringLiteral(OBLANTO_SOURCE_DIR "/qml/ads/AdManagerComponentView.qml")));
  if (!viewComponent.isReady()) {
    std::fprintf(stderr, "%s\n", viewComponent.errorString().toStdString().c_str());
    return 1;
  }
  QQuickWindow window;
  window.resize(1280, 360);
  window.show();

  const oblanto::testing::StoredDisplayGroups displayGroups;
  Slot adSlots[2];  // [0] with preloading, [1] without
  auto makeSlot = [&](Slot& slot, bool preloading, int x) {
    AdScheduler::Environment e;
    e.timers = &timers;
    e.timeZone = [] { return TimeZone::current(); };
    e.displayGroupsFile = displayGroups.source();
    e.playerGroups = [] { return std::vector<std::string>{"pg"}; };
    e.preloading = [preloading] { return preloading; };
    e.advancedLogging = [] { return false; };
    // The whole day in 10 s elements, picture and film by turns.
    e.planner = [plays](AdAlgorithm, const PlanRequest& r) {
      DayPlan p;
      p.day = r.day;
      p.start = r.day.start(r.zone);
      p.end = r.day.plusDays(1).start(r.zone);
      std::size_t i = 0;
      for (TimePoint t = p.start; t < p.end; t += seconds(10)) {
        AdschedulerElement element(plays[i++ % plays.size()]);
        element.playbackDate = t;
        p.elements.push_back(element);
      }
      return p;
    };
    slot.scheduler = std::make_unique<AdScheduler>("group", orders, AdAlgorithm::autoDistributed, std::move(e));
    slot.scheduler->start();
    auto content = oblanto::testing::element(preloading ? "with" : "without", ComponentType::admanager);
    content->parent = tree.back();
    AdManagerServices s = adManagerModels(
        factory, [&slot](const std::string& g) { return g == "group" ? slot.scheduler.get() : nullptr; });
    s.preloading = [preloading] { return preloading; };
    slot.model = std::make_shared<AdManagerComponentViewModel>(content, oblanto::testing::refOf(*content), control, s);
    runUntil([&] { return !slot.scheduler->data().empty(); }, 60000);
    slot.model->play();
    AdManagerComponentController* controller = slot.model->controller();
    // The element published, which with preloading may come a frame ahead of the scheduler's switch.
    auto noteDate = [&slot, controller] {
      const AdScheduler::ElementHandle& shown = controller->shownElement();
      if (shown && shown->playbackDate && !slot.dates.count(controller->element())) {
        slot.dates[controller->element()] = *shown->playbackDate;
        slot.kinds[controller->element()] = shown->position ? shown->position->realmediaType : "";
      }
    };
    QObject::connect(controller, &AdManagerComponentController::modelChanged, controller, noteDate);
    noteDate();
    slot.view.reset(qobject_cast<QQuickItem*>(
        viewComponent.createWithInitialProperties({{"model", QVariant::fromValue<QObject*>(slot.model.get())}})));
    slot.view->setParentItem(window.contentItem());
    slot.view->setPosition(QPointF(x, 0));
    slot.view->setSize(QSizeF(640, 360));
    // Connected after the view's own handler, which may have published an element in this frame;
    // the window's afterAnimating was connected before the view's clock.
    if (auto* clock = slot.view->findChild<PresentationClock*>()) {
      QObject::connect(clock, &PresentationClock::frameStarting, controller,
                       [&slot, controller](double lead, double interval) {
                         if (controller->element() != slot.frameElement)
                           slot.told[controller->element()] = {lead, interval, slot.frameAt};
                       });
    }
  };

  const QMetaObject::Connection preparing =
      QObject::connect(&window, &QQuickWindow::afterAnimating, &window, [&adSlots] {
        for (Slot& slot : adSlots) {
          if (!slot.model) continue;
          slot.frameElement = slot.model->controller()->element();
          slot.frameAt = std::chrono::system_clock::now();
        }
      });
  makeSlot(adSlots[1], false, 640);
  runFor(2000);
  const long withoutPreloads = residentKiB();
  makeSlot(adSlots[0], true, 0);
  runUntil([&] { return !adSlots[0].model->controller()->preloadElements().empty(); }, 20000);
  runFor(2000);
  const long withPreloads = residentKiB();
  const std::size_t preloaded = adSlots[0].model->controller()->preloadElements().size();

  // What each synchronised state drew, read while the main thread waits for the sync; stamped
  // when that state's frame was swapped.
  const QMetaObject::Connection synced = QObject::connect(
      &window, &QQuickWindow::afterSynchronizing, &window,
      [&adSlots] {
        for (Slot& slot : adSlots) {
          int drawn = 0;
          for (QQuickItem* layer : slot.view->childItems()) {
            const QVariant element = layer->property("element");
            if (element.isValid() && layer->opacity() > 0 && drawsPicture(layer))
              drawn = std::max(drawn, element.toInt());
          }
          std::lock_guard lock(slot.mutex);
          slot.synced = drawn;
        }
      },
      Qt::DirectConnection);
  // Every swap, for the frame interval and for the frame nearest to each date.
  std::mutex swapsMutex;
  std::vector<std::chrono::system_clock::time_point> swaps;
  swaps.reserve(static_cast<std::size_t>(kSwitches + 3) * 10 * 120);
  const QMetaObject::Connection swapped = QObject::connect(
      &window, &QQuickWindow::frameSwapped, &window,
      [&adSlots, &swaps, &swapsMutex] {
        const auto now = std::chrono::system_clock::now();
        {
          std::lock_guard lock(swapsMutex);
          swaps.push_back(now);
        }
        for (Slot& slot : adSlots) {
          std::lock_guard lock(slot.mutex);
          if (slot.synced != 0 && !slot.firstFrame.count(slot.synced)) slot.firstFrame[slot.synced] = now;
        }
      },
      Qt::DirectConnection);
  // Frames keep coming while nothing moves, so the first frame of a change is not waited for.
  QObject::connect(
      &window, &QQuickWindow::frameSwapped, &window, [&window] { window.update(); }, Qt::QueuedConnection);
  window.update();
  // Elements that started before the frames were watched are not timed.
  const TimePoint watched = timers.now();

  const int firstElement = adSlots[0].model->controller()->element();
  runUntil([&] { return adSlots[0].model->controller()->element() >= firstElement + kSwitches + 1; },
           (kSwitches + 3) * 10000);
  runFor(1000);
  const char* names[] = {"with preloading", "without preloading"};
  using Stamp = std::chrono::system_clock::time_point;
  auto ms = [](auto d) { return std::chrono::duration<double, std::milli>(d).count(); };
  std::vector<Stamp> frames;
  {
    std::lock_guard lock(swapsMutex);
    frames = swaps;
  }
  // How far apart the frames came: a switch can come no nearer to its date than the frame nearest
  // to it, half an interval off at worst.
  std::vector<double> intervals;
  for (std::size_t i = 1; i < frames.size(); ++i) intervals.push_back(ms(frames[i] - frames[i - 1]));
  const double intervalP95 = percentile(intervals, 0.95);
  // The project's rule for timing on frames: beyond 20 ms at p95, the frames (not the player)
  // decide the figure.
  const bool judged = !intervals.empty() && intervalP95 <= 20.0;
  std::vector<double> latencies[2], nearest[2];
  // Per slot: switches on the frame nearest to the date, one frame off, more.
  int onNearest[2] = {0, 0}, oneOff[2] = {0, 0}, moreOff[2] = {0, 0};
  for (int i = 0; i < 2; ++i) {
    std::lock_guard lock(adSlots[i].mutex);
    for (const auto& [element, date] : adSlots[i].dates) {
      if (date < watched) continue;  // the element shown at the start
      const auto frame = adSlots[i].firstFrame.find(element);
      if (frame == adSlots[i].firstFrame.end()) continue;
      latencies[i].push_back(ms(frame->second - date));
      // The frame stamps are the same values the first frames took.
      const auto after = std::lower_bound(frames.begin(), frames.end(), Stamp(date));
      auto best = after;
      if (best == frames.end() || (best != frames.begin() && date - *(best - 1) < *best - date)) best = after - 1;
      const auto shown = std::lower_bound(frames.begin(), frames.end(), frame->second);
      double nearestMs = 0;
      std::ptrdiff_t off = 0;
      if (best != frames.end() && shown != frames.end()) {
        nearestMs = ms(*best - date);
        off = shown - best;
      }
      nearest[i].push_back(std::abs(nearestMs));
      (off == 0 ? onNearest : std::abs(off) == 1 ? oneOff : moreOff)[i]++;
      if (std::getenv("AD_SWITCHES")) {
        const auto told = adSlots[i].told.find(element);
        std::printf("  slot %d element %d (%s): %.1f ms, nearest frame %.1f ms, %+td frames from it", i, element,
                    adSlots[i].kinds[element].c_str(), latencies[i].back(), nearestMs, off);
        if (told != adSlots[i].told.end())
          std::printf(", published in a frame told lead %.1f ms, interval %.1f ms, which took %.1f ms",
                      told->second.lead, told->second.interval, ms(frame->second - told->second.at));
        std::printf("\n");
      }
    }
  }
  // A frame on screen before the date is as far off as one after it: the target holds the
  // offsets' sizes, and how many came early, and by how much, is printed.
  std::printf("switch, date to first frame of the new element (%zu and %zu switches):\n", latencies[0].size(),
              latencies[1].size());
  std::printf("  frames: interval p50 %.1f ms, p95 %.1f ms, max %.1f ms (%zu frames); the frame nearest to each date "
              "was off by p95 %.1f ms, max %.1f ms (what the frames allowed)\n",
              percentile(intervals, 0.5), intervalP95,
              intervals.empty() ? 0.0 : *std::max_element(intervals.begin(), intervals.end()), frames.size(),
              percentile(nearest[0], 0.95),
              nearest[0].empty() ? 0.0 : *std::max_element(nearest[0].begin(), nearest[0].end()));
  double sizeP95[2] = {0, 0};
  for (int i = 0; i < 2; ++i) {
    const auto& l = latencies[i];
    std::vector<double> sizes;
    for (double v : l) sizes.push_back(std::abs(v));
    const auto early = std::count_if(l.begin(), l.end(), [](double v) { return v < 0; });
    sizeP95[i] = percentile(sizes, 0.95);
    std::printf("  %-19s p50 %.1f ms, p95 %.1f ms, max %.1f ms, min %.1f ms (%td before the date); offset size p95 "
                "%.1f ms; %d on the frame nearest to the date, %d one frame off, %d more\n",
                names[i], percentile(l, 0.5), percentile(l, 0.95),
                l.empty() ? 0.0 : *std::max_element(l.begin(), l.end()),
                l.empty() ? 0.0 : *std::min_element(l.begin(), l.end()), early, sizeP95[i], onNearest[i], oneOff[i],
                moreOff[i]);
  }
  if (!judged)
    std::printf("  machine too loaded: the frame interval p95 is above 20 ms (a 60 Hz screen shows one every 16.7 "
                "ms), so the frames, not the switch, decide the figure; the run cannot judge the target\n");
  std::printf("RESULT switch with preloading: offset size p95 %.1f ms (target <= 16.7 ms): %s; frame interval p95 "
              "%.1f ms; without preloading p95 %.1f ms\n",
              sizeP95[0],
              !judged              ? "not judged"
              : sizeP95[0] <= 16.7 ? "met"
                                   : "missed",
              intervalP95, sizeP95[1]);
  std::printf("  preloaded elements: %zu, resident memory %+ld KiB, %.0f KiB each\n", preloaded,
              withPreloads - withoutPreloads,
              preloaded ? static_cast<double>(withPreloads - withoutPreloads) / static_cast<double>(preloaded) : 0.0);
  // The render thread reads the views at each sync: it stops before they go.
  window.hide();
  QObject::disconnect(preparing);
  QObject::disconnect(synced);
  QObject::disconnect(swapped);
  for (Slot& slot : adSlots) {
    slot.view.reset();
    slot.model.reset();
  }
  runFor(500);

  // ---- content job ----
  oblanto::testing::NginxServer nginx(
      dir.path() / "nginx", "    location /slow/ { alias " + (dir.path() / "nginx/www/media/").string() + "; }\n");
  if (nginx.port() == 0) {
    std::fprintf(stderr, "nginx did not start: %s\n", nginx.output().c_str());
    return 1;
  }
  NetworkThread network(QStringLiteral("ad-switch-bench"));
  AdvertisingAppEnvironment appEnv;
  appEnv.externalFolder = [&dir]() -> std::optional<fs::path> {
    fs::create_directories(dir.path() / "external");
    return dir.path() / "external";
  };
  appEnv.templateValues = [] { return json::object(); };
  appEnv.serialNumber = [] { return std::string("BENCH-1"); };
  appEnv.queryProgram = jsonQueryProgram();
  appEnv.network = &network;
  appEnv.zone = [] { return TimeZone::utc(); };
  const fs::path curlFolder = dir.path() / "curl";
  auto playlist = [&](const std::string& location) {
    json items = json::array();
    std::string curl = "cd '" + curlFolder.string() + "' && curl -s";
    for (int i = 0; i < kItems; ++i) {
      const std::string name = "item" + std::to_string(i);
      items.push_back({{"id", name},
                       {"newFileName", name},
                       {"downloadURL", nginx.url(location + name + ".png")},
                       {"duration", 10},
                       {"type", "image"}});
      curl += " -o " + name + ".png " + nginx.url(location + name + ".png");
    }
    nginx.write("/playlist" + std::to_string(location.size()) + ".json",
                json{{"playlists", {{{"items", items}}}}}.dump());
    return std::pair{nginx.url("/playlist" + std::to_string(location.size()) + ".json"), curl};
  };
  for (int i = 0; i < kItems; ++i)
    nginx.write("/media/item" + std::to_string(i) + ".png", std::string(kItemBytes, static_cast<char>('a' + i % 26)));
  auto job = [&](const std::string& url, const std::string& uuid) {
    AdvertisingAppSettings s;
    s.playlistURL = url;
    s.useProxy = false;
    auto app = AdvertisingApp::make("benchapp", s, appEnv);
    app->waitUntilIdle();
    std::string last;
    std::mutex m;
    AppContentTask task;
    task.uuid = uuid;
    QElapsedTimer t;
    t.start();
    app->startContentUpdate(task, [&](const AppContentTask&, const std::string& message, int) {
      std::lock_guard lock(m);
      last = message;
    });
    app->waitUntilIdle(std::chrono::minutes(10));
    const double ms = static_cast<double>(t.nsecsElapsed()) / 1e6;
    std::lock_guard lock(m);
    if (last != "Done") std::fprintf(stderr, "the job ended with: %s\n", last.c_str());
    return ms;
  };
  auto runCurl = [&](const std::string& curl) {
    fs::remove_all(curlFolder);
    fs::create_directories(curlFolder);
    QElapsedTimer t;
    t.start();
    QProcess::execute("/bin/sh", {"-c", QString::fromStdString(curl)});
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
  };
  const auto [fastList, fastCurl] = playlist("/media/");
  const auto [slowList, slowCurl] = playlist("/slow/");
  std::vector<double> ours, theirs;
  for (int run = 0; run < kRuns; ++run) {
    fs::remove_all(dir.path() / "external");
    ours.push_back(job(fastList, "fast" + std::to_string(run)));
    theirs.push_back(runCurl(fastCurl));
  }
  double ratio = median(ours) / median(theirs);
  std::printf(
      "content job, %d items of %zu bytes at full speed: %.0f ms, curl %.0f ms: ratio %.2f (target <= 1.2): %s\n",
      kItems, kItemBytes, median(ours), median(theirs), ratio, ratio <= 1.2 ? "met" : "missed");
  fs::remove_all(dir.path() / "external");
  // The link at 8 MB/s, whatever the number of connections: nginx's own pacing is by connection,
  // which would give a job of several transfers a faster link than curl's one.
  if (std::system("tc qdisc add dev lo root tbf rate 64mbit burst 256kb latency 200ms") != 0) {
    std::fprintf(stderr, "the loopback could not be shaped (tc)\n");
    return 1;
  }
  const double slowOurs = job(slowList, "slow");
  const double slowTheirs = runCurl(slowCurl);
  if (std::system("tc qdisc del dev lo root") != 0) std::fprintf(stderr, "the loopback stays shaped\n");
  ratio = slowOurs / slowTheirs;
  std::printf("content job on a link of 8 MB/s: %.0f ms, curl %.0f ms: ratio %.2f (target <= 1.2): %s\n", slowOurs,
              slowTheirs, ratio, ratio <= 1.2 ? "met" : "missed");
  const std::size_t requestsBefore = nginx.requests("/slow/").size();
  job(slowList, "again");
  const std::size_t fetched = nginx.requests("/slow/").size() - requestsBefore;
  std::printf("second job with the same playlist: %zu files fetched (target 0): %s\n", fetched,
              fetched == 0 ? "met" : "missed");
  fs::remove_all(curlFolder);
  return 0;
}
