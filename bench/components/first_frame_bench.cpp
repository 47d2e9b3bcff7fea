// Time from the start of a process to the first frame of the default content on screen, the player
// against Debian's chromium showing an equal page (the welcome slide: its blue and its title,
// fading in over black in one second with the slide's ease-in-out, as the slide enters), in
// turns on the same display: each is started on a fresh home or profile and the middle of the
// screen is watched until it shows the welcome slide's colour, faded in or not (neither black, nor
// a browser's blank window, nor the starry sky of a player with no playlist yet). The player runs in
// a time zone where it is about 10:00, so the welcome slide opens the show whatever the hour (the
// content's evening schedule shows other slides first).
// Both Qt Quick programs (the player and the bare one below) run Qt Quick's basic render loop, whose
// animations follow the wall clock. The threaded loop, the player's own elsewhere, advances them one
// refresh (16.7 ms) a frame and only slows to the wall clock when frames come late: on a display
// without vsync, as this virtual one, frames come every 5 to 8 ms and the player's slide faded in at
// 2 to 3 x the wall clock's pace, so it reached the colour watched for 100 to 200 ms sooner than
// a fade that ran in real time, and seemed to start as soon as the bare program or sooner.
// Prints the medians and their ratio (target: 0.5 or less). A bare Qt Quick program showing one
// rectangle of the slide's colour, fading in on the wall clock, takes its turn in the same runs:
// the floor that Qt Quick and the display's renderer set, and what each player takes beyond it.
// It runs on an X server of its own (tests/support/with-xvfb, a black root window), started by
// running itself again under it: on a display others share, a window or picture already there
// passed for the first frame (frames of 0.4 ms). Before each start it waits until the screen is
// black, the last program's window gone; a start on a screen that stays lit is not measured, and
// the run fails. Each median comes with its best and worst run and the machine's load average;
// when a reference run (bare or chromium) took more than 1.5 x its own median, the machine was too
// loaded to judge and the summary says so.
//
//   first_frame_bench [runs of each, 5] [other builds of the player...]
// Other builds named (an earlier build's program, say) take their turns in the same runs, on the
// same content, and are set against chromium too.
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "machine_load.h"

namespace {

// The welcome slide of the default content as a page: its colour, its title where the slide has it,
// and its entry, a fade from black over 1 s (CSS's curve for the quadratic ease-in-out the slide
// uses). Without the fade the page would be measured at its first frame and the player a quarter
// of a second into its slide's entry.
const char* kWelcomePage =
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><style>html{background:#000}html,body{margin:0;"
    "height:100%;overflow:hidden}body{background:#1B2A49;animation:enter 1s cubic-bezier(0.455,0.03,0.515,0.955)}"
    "@keyframes enter{from{opacity:0}to{opacity:1}}div{position:absolute;left:5%;width:90%;top:30%;color:#fff;"
    "font:700 6.5vh 'DejaVu Sans';text-align:center}</style></head><body><div>Welcome to Oblanto</div>"
    "</body></html>";

// The welcome slide's colour, #1B2A49, also while it fades in over the black behind it (the same
// colour scaled down): neither black, nor a browser's blank window, nor the player's starry sky
// (a night blue of other proportions) passes for it.
bool welcomeColoured(QRgb p) {
  const double blue = qBlue(p);
  if (blue < 12) return false;
  const double tolerance = 2.5 + blue * 0.03;
  return std::abs(qRed(p) - blue * 0x1B / 0x49) <= tolerance && std::abs(qGreen(p) - blue * 0x2A / 0x49) <= tolerance;
}

// Starts not measured because the screen stayed lit before them.
int unmeasured = 0;

// Every 8th pixel of every 8th row of the screen is black: nothing is on it.
bool screenBlack(QScreen* screen) {
  const QImage shot = screen->grabWindow(0).toImage();
  if (shot.isNull()) return false;
  for (int y = 0; y < shot.height(); y += 8)
    for (int x = 0; x < shot.width(); x += 8)
      if ((shot.pixel(x, y) & 0xFFFFFFu) != 0) return false;
  return true;
}

// Milliseconds from the start of `program` until the middle of the screen shows the welcome slide,
// -1 when it did not come in time or the screen was not black before the start.
double firstFrameMs(const QString& program, const QStringList& arguments, const QProcessEnvironment& env) {
  QScreen* screen = QGuiApplication::primaryScreen();
  // The last program's window may still be on its way out.
  QElapsedTimer waited;
  waited.start();
  while (!screenBlack(screen)) {
    if (waited.elapsed() > 10000) {
      std::printf("the screen was not black before the start of %s: not measured\n", qPrintable(program));
      ++unmeasured;
      return -1;
    }
    QThread::msleep(20);
  }
  QProcess process;
  process.setProcessEnvironment(env);
  process.setStandardOutputFile(QProcess::nullDevice());
  process.setStandardErrorFile(QProcess::nullDevice());
  const QRect area = screen->geometry();
  QElapsedTimer clock;
  clock.start();
  process.start(program, arguments);
  double result = -1;
  while (clock.elapsed() < 30000 && process.state() != QProcess::NotRunning) {
    const QImage probe = screen->grabWindow(0, area.width() / 2 - 8, area.height() / 2 - 8, 16, 16).toImage();
    bool lit = false;
    for (int y = 0; y < probe.height() && !lit; ++y)
      for (int x = 0; x < probe.width() && !lit; ++x) lit = welcomeColoured(probe.pixel(x, y));
    if (lit) {
      result = static_cast<double>(clock.nsecsElapsed()) / 1e6;
      break;
    }
    QThread::msleep(2);
  }
  process.terminate();
  if (!process.waitForFinished(10000)) process.kill();
  process.waitForFinished(5000);
  return result;
}

// A fixed-offset zone in which it is now about 10:00 (POSIX names count the offset west).
QString zoneAtTen() {
  int offset = (10 - QDateTime::currentDateTimeUtc().time().hour() + 24) % 24;
  if (offset > 11) offset -= 24;
  return offset == 0 ? QStringLiteral("Etc/GMT")
                     : QStringLiteral("Etc/GMT%1%2").arg(offset > 0 ? "-" : "+").arg(std::abs(offset));
}

double playerFirstFrameMs(const QString& program) {
  QTemporaryDir home;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("OBLANTO_HOME", home.path());
  env.insert("OBLANTO_DEFAULT_CONTENT", QStringLiteral(OBLANTO_DEFAULT_CONTENT_DIR));
  env.insert("QT_QPA_PLATFORM", "xcb");
  env.insert("QTWEBENGINE_DISABLE_SANDBOX", "1");
  env.insert("TZ", zoneAtTen());
  env.insert("QSG_RENDER_LOOP", "basic");
  return firstFrameMs(program, {}, env);
}

double chromiumFirstFrameMs(const QString& page) {
  QTemporaryDir profile;
  const QStringList arguments = {"--no-sandbox", "--user-data-dir=" + profile.path(), "--no-first-run",
                                 "--no-default-browser-check", "--disable-background-networking",
                                 "--disable-component-update", "--disable-sync", "--password-store=basic",
                                 "--kiosk", "--app=" + QUrl::fromLocalFile(page).toString()};
  return firstFrameMs(QStringLiteral("/usr/bin/chromium"), arguments, QProcessEnvironment::systemEnvironment());
}

double bareQtQuickFirstFrameMs() {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "xcb");
  // As the player: no session bus is launched where none runs.
  if (env.value("DBUS_SESSION_BUS_ADDRESS").isEmpty()) env.insert("DBUS_SESSION_BUS_ADDRESS", "disabled:");
  env.insert("QSG_RENDER_LOOP", "basic");
  return firstFrameMs(QStringLiteral(OBLANTO_BARE_QT_QUICK), {}, env);
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? -1 : v[v.size() / 2];
}

// A reference that once took more than half again its own median: the machine, not the program,
// set that run's time.
bool beyondItsMedian(const std::vector<double>& runs) {
  return !runs.empty() && *std::max_element(runs.begin(), runs.end()) > 1.5 * median(runs);
}

// Runs this program again under an X server of its own with a black root window; returns only when
// that cannot be done.
void runOnOwnXServer(char** argv) {
  setenv("OBLANTO_BENCH_OWN_X_SERVER", "1", 1);
  const char* more = std::getenv("XVFB_ARGS");
  setenv("XVFB_ARGS", (std::string(more ? more : "") + " -br").c_str(), 1);
  std::vector<char*> command{const_cast<char*>(OBLANTO_SOURCE_DIR "/tests/support/with-xvfb")};
  for (char** a = argv; *a != nullptr; ++a) command.push_back(*a);
  command.push_back(nullptr);
  execv(command[0], command.data());
  std::perror("first_frame_bench: no X server of its own (tests/support/with-xvfb)");
}

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("OBLANTO_BENCH_OWN_X_SERVER") == nullptr) {
    runOnOwnXServer(argv);
    return 1;
  }
  qputenv("QT_QPA_PLATFORM", "xcb");
  QGuiApplication app(argc, argv);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each number as soon as it is known
  const QStringList args = app.arguments();
  const int runs = args.size() > 1 ? args[1].toInt() : 5;
  QTemporaryDir pages;
  const QString page = pages.filePath(QStringLiteral("welcome.html"));
  {
    QFile out(page);
    if (!out.open(QIODevice::WriteOnly)) return 1;
    out.write(kWelcomePage);
  }
  QStringList players{QStringLiteral(OBLANTO_PLAYER)};
  for (int i = 2; i < args.size(); ++i) players << args[i];
  std::vector<std::vector<double>> player(players.size());
  std::vector<double> chromium;
  std::vector<double> bare;
  double load = oblanto::bench::loadAverage();
  const auto timeBefore = oblanto::bench::processorTime();
  for (int i = 0; i < runs; ++i) {
    for (int k = 0; k < players.size(); ++k) {
      const double p = playerFirstFrameMs(players[k]);
      std::printf("run %d: first frame of the default content after %.1f ms (%s)\n", i + 1, p, qPrintable(players[k]));
      if (p >= 0) player[k].push_back(p);
    }
    const double b = bareQtQuickFirstFrameMs();
    std::printf("run %d: bare Qt Quick rectangle after %.1f ms\n", i + 1, b);
    if (b >= 0) bare.push_back(b);
    const double c = chromiumFirstFrameMs(page);
    std::printf("run %d: chromium's equal page after %.1f ms\n", i + 1, c);
    if (c >= 0) chromium.push_back(c);
    load = std::max(load, oblanto::bench::loadAverage());
  }
  std::printf("load average up to %.1f on %d processors; steal %.1f %% of the processors' time\n", load,
              static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN)),
              oblanto::bench::stealPercent(timeBefore, oblanto::bench::processorTime()));
  if (unmeasured > 0) std::printf("NOT MEASURED: %d starts, the screen was not black before them\n", unmeasured);
  if (beyondItsMedian(bare) || beyondItsMedian(chromium))
    std::printf("TOO LOADED TO JUDGE: a reference run took more than 1.5 x its own median\n");
  if (chromium.empty()) {
    std::printf("chromium showed no page (is /usr/bin/chromium there?)\n");
    return 1;
  }
  std::sort(chromium.begin(), chromium.end());
  std::printf("chromium: median %.1f ms, best %.1f ms, worst %.1f ms over %zu runs\n", median(chromium),
              chromium.front(), chromium.back(), chromium.size());
  int status = unmeasured > 0 ? 1 : 0;
  if (bare.empty()) {
    std::printf("the bare Qt Quick program showed no rectangle\n");
    status = 1;
  } else {
    std::sort(bare.begin(), bare.end());
    std::printf("bare Qt Quick (the floor): median %.1f ms, best %.1f ms, worst %.1f ms over %zu runs; "
                "floor / chromium %.2f\n",
                median(bare), bare.front(), bare.back(), bare.size(), median(bare) / median(chromium));
  }
  for (int k = 0; k < players.size(); ++k) {
    std::vector<double>& times = player[k];
    if (times.empty()) {
      std::printf("%s: no frame of the default content was seen\n", qPrintable(players[k]));
      status = 1;
      continue;
    }
    std::sort(times.begin(), times.end());
    std::printf("%s: median %.1f ms, best %.1f ms, worst %.1f ms over %zu runs\n", qPrintable(players[k]),
                median(times), times.front(), times.back(), times.size());
    std::printf("start to first frame, %s / chromium (medians): %.2f (target <= 0.5)\n",
                k == 0 ? "player" : qPrintable(players[k]), median(times) / median(chromium));
    if (!bare.empty())
      std::printf("beyond the floor, %s: %.1f ms (medians)\n", k == 0 ? "player" : qPrintable(players[k]),
                  median(times) - median(bare));
  }
  return status;
}
