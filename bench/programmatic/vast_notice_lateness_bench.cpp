// How late the VAST component's tracking notices reach the ad server (nginx on 127.0.0.1) against
// their planned offsets: a continuous component shown in a window plays a wrapper over an in-line
// ad of one 20 s creative (ffmpeg's test picture) for three cycles. Each notice's arrival
// ($msec in nginx's log) is set against the creative's first frame on screen (the window's frame
// that followed its first picture), both real-time stamps of one machine, plus the event's offset
// (start 0, quartiles 5, 10, 15, complete 20 s). Prints the median, p95 and the largest lateness;
// target: p95 within 100 ms. Needs an X display:
//   tests/support/with-xvfb build/release/bench/vast_notice_lateness_bench

#include <QDateTime>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/volume/volume_state.h"
#include "factory/default_component_factory.h"
#include "factory/vast_component_services.h"
#include "media/video/media_video_player.h"
#include "playback/play_control.h"
#include "programmatic/vast_view_model.h"
#include "support/content_elements.h"
#include "support/event_loop_wait.h"
#include "support/nginx_server.h"
#include "support/temp_dir.h"

namespace {

using namespace oblanto;

// Also sets how the run ends and what is scored: the wait needs more than 3 first frames, its
// limit grows by 40 s a cycle, and at most 3 frames are matched with notices.
constexpr int kCycles = 3;
// Offsets in seconds, tied to the 20 s length that both the ffmpeg source and the in-line Duration
// state; a change of length has to change all three. The names serve as VAST event names and as
// the e= value looked up in the log.
const std::vector<std::pair<std::string, double>> kEvents = {
    {"start", 0}, {"firstQuartile", 5}, {"midpoint", 10}, {"thirdQuartile", 15}, {"complete", 20}};

// Wall clock, not a monotonic timer, because it is subtracted from nginx's $msec, which is also
// epoch seconds with a millisecond fraction.
double nowSeconds() { return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0; }

// The ad name in each URL keeps the wrapper's notices apart from the in-line ad's. The &amp; is
// XML escaping: the parsed URL has a plain &, the form the log is searched for.
std::string tracking(const std::string& base, const std::string& ad) {
  std::string out = "<TrackingEvents>";
  for (const auto& [e, offset] : kEvents)
    out += "<Tracking event=\"" + e + "\">" + base + "/px/t?ad=" + ad + "&amp;e=" + e + "</Tracking>";
  return out + "</TrackingEvents>";
}

// Nearest rank, without interpolation: for 30 values and p 0.95, ceil(28.5) - 1 = 28, the 29th
// smallest; for 6 values the median is the third smallest. The copy taken by value is sorted, so
// the caller's order stays.
double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const auto at = static_cast<std::size_t>(std::ceil(p * static_cast<double>(v.size()))) - 1;
  return v[std::min(at, v.size() - 1)];
}

}  // namespace

int main(int argc, char** argv) {
  // The real display, whatever the shell's platform says: frames are what is measured.
  if (qEnvironmentVariableIsSet("DISPLAY")) qputenv("QT_QPA_PLATFORM", "xcb");
  // Qt picks its platform plugin in this constructor, so the variable has to be set before it.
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
  const std::string clip = (nginx.www() / "media" / "ad.mp4").string();
  // ffmpeg does not create missing directories for its output.
  std::filesystem::create_directories(nginx.www() / "media");
  // Blocks until ffmpeg ends; a program that cannot be started or crashes gives a negative result,
  // so the one test covers these too. faststart puts the index at the head of the file, so
  // playback need not wait for its end.
  if (QProcess::execute("ffmpeg", {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                   "testsrc=d=20:s=640x360:r=30", "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt",
                                   "yuv420p", "-movflags", "+faststart", QString::fromStdString(clip)}) != 0) {
    std::fprintf(stderr, "ffmpeg could not make the creative\n");
    return 1;
  }
  nginx.write("inline.xml", "<VAST version=\"3.0\"><Ad id=\"inline\"><InLine><AdSystem>bench</AdSystem><Impression>" +
                                base +
                                "/px/imp?ad=inline</Impression><Creatives><Creative sequence=\"1\"><Linear>"
                                "<Duration>00:00:20</Duration>" +
                                tracking(base, "inline") +
                                "<MediaFiles><MediaFile delivery=\"progressive\" type=\"video/mp4\" width=\"640\" "
                                "height=\"360\">" +
                                base +
                                "/media/ad.mp4</MediaFile></MediaFiles></Linear></Creative></Creatives>"
                                "</InLine></Ad></VAST>");
  nginx.write("wrapper.xml", "<VAST version=\"3.0\"><Ad id=\"wrapper\"><Wrapper><AdSystem>bench</AdSystem>"
                             "<VASTAdTagURI><![CDATA[" +
                                 base + "/inline.xml]]></VASTAdTagURI><Impression>" + base +
                                 "/px/imp?ad=wrapper</Impression><Creatives><Creative><Linear>" +
                                 tracking(base, "wrapper") + "</Linear></Creative></Creatives></Wrapper></Ad></VAST>");

  // The environment keeps raw pointers to these three locals; declared before the control and the
  // model, they are destroyed after them.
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
  VastServices services = vastComponentServices(
      [](const QUrl& url, PlaybackTimers& t) { return sharedVideoPlayer(new MediaVideoPlayer(url, t)); });
  auto content = testing::element("vast", ComponentType::vast, 0, 0, 1, 1);
  content->data->setUrl(base + "/wrapper.xml");
  content->data->continuous = true;
  content->data->setContentfit("stretch");
  auto model = std::make_shared<VastViewModel>(content, testing::refOf(*content), control, std::nullopt, true,
                                               std::nullopt, nullptr, services);

  // The window's frames, and each creative's first frame: the one after its first picture.
  QQuickWindow window;
  window.resize(640, 360);
  window.setColor(Qt::black);
  std::vector<double> firstFrames;
  bool awaitingFrame = false;
  // With the window as context, a swap signalled from the render thread is queued to the GUI
  // thread, so both handlers run there and the flag needs no lock. Clearing the flag lets one
  // creative add one time, however many frames follow.
  QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&] {
    if (!awaitingFrame) return;
    awaitingFrame = false;
    firstFrames.push_back(nowSeconds());
  });
  // Connected before play() so that the first creative is not missed.
  QObject::connect(model.get(), &VastViewModel::creativeShown, [&] { awaitingFrame = true; });
  QQmlEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/"));
  QQmlComponent component(
      &engine, QUrl::fromLocalFile(QStringLiteral(OBLANTO_SOURCE_DIR "/qml/programmatic/VastComponentView.qml")));
  // The cast gives null both when creation failed and when the root is not an item. setParentItem
  // below sets only the visual parent; this pointer stays the owner and, declared last, deletes
  // the view before the engine and the window.
  std::unique_ptr<QQuickItem> view(qobject_cast<QQuickItem*>(
      component.createWithInitialProperties({{"model", QVariant::fromValue<QObject*>(model.get())}})));
  if (!view) {
    std::fprintf(stderr, "the view was not made: %s\n", component.errorString().toUtf8().constData());
    return 1;
  }
  view->setParentItem(window.contentItem());
  view->setSize(QSizeF(640, 360));
  model->play();
  window.show();
  // Three creatives shown in full: the fourth cycle's first picture ends the run.
  if (!testing::spinUntil([&] { return firstFrames.size() > kCycles; }, 60000 + kCycles * 40000)) {
    std::fprintf(stderr, "only %zu creatives were shown\n", firstFrames.size());
    if (firstFrames.size() < 1) return 1;
  }
  // Keeps the event loop turning so that notices still under way can reach the log before the
  // stop.
  testing::spinFor(500);
  model->stop(0);

  std::vector<double> late;
  std::map<std::string, std::vector<double>> byEvent;
  // Leaves out the fourth first frame, which only marks the end of the third cycle.
  const std::size_t cycles = std::min<std::size_t>(kCycles, firstFrames.size());
  for (const std::string ad : {"inline", "wrapper"}) {
    for (const auto& [e, offset] : kEvents) {
      // The c-th logged request is paired with the c-th first frame, which relies on one notice
      // per event and cycle, in order. A start notice from the fourth cycle falls outside the
      // bound.
      const auto sent = nginx.requests("/px/t?ad=" + ad + "&e=" + e);
      for (std::size_t c = 0; c < cycles && c < sent.size(); ++c) {
        // A first frame at 100.000 s and a midpoint logged at 110.042 s give 42 ms; a notice ahead
        // of its offset gives a negative value.
        const double ms = (sent[c].msec - (firstFrames[c] + offset)) * 1000.0;
        late.push_back(ms);
        byEvent[e].push_back(ms);
      }
    }
  }
  std::printf("notice lateness against the creative's first frame plus the event's offset, %zu cycles, %zu notices:\n",
              cycles, late.size());
  for (const auto& [e, offset] : kEvents) {
    const auto& v = byEvent[e];
    std::printf("  %-14s median %7.1f ms  largest %7.1f ms\n", e.c_str(), percentile(v, 0.5),
                v.empty() ? 0.0 : *std::max_element(v.begin(), v.end()));
  }
  // Absolute values, so a notice 150 ms early counts against the target like one 150 ms late; the
  // median and the largest printed below keep the sign.
  std::vector<double> magnitude;
  for (double ms : late) magnitude.push_back(std::abs(ms));
  const double p95 = percentile(magnitude, 0.95);
  std::printf("  all: median %.1f ms, p95 %.1f ms (of |lateness|), largest %.1f ms: target p95 <= 100 ms: %s\n",
              percentile(late, 0.5), p95, late.empty() ? 0.0 : *std::max_element(late.begin(), late.end()),
              p95 <= 100 ? "met" : "missed");
  // A missed target is only printed; the exit code reports whether any notice was measured.
  return late.empty() ? 1 : 0;
}
