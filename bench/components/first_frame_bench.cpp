// Time from the start of the player process to the first frame of the default content on screen:
// starts the player on a fresh home and watches the middle of the screen until it is no longer
// black. Needs an X display (run it under tests/support/with-xvfb when there is none).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Milliseconds until the middle of the screen shows something, -1 when nothing came in time.
double firstFrameMs(const QString& player, const QString& content) {
  QTemporaryDir home;
  QProcess process;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("OBLANTO_HOME", home.path());
  env.insert("OBLANTO_DEFAULT_CONTENT", content);
  env.insert("QT_QPA_PLATFORM", "xcb");
  env.insert("QTWEBENGINE_DISABLE_SANDBOX", "1");
  process.setProcessEnvironment(env);
  process.setStandardOutputFile(QProcess::nullDevice());
  process.setStandardErrorFile(QProcess::nullDevice());
  QScreen* screen = QGuiApplication::primaryScreen();
  const QRect area = screen->geometry();
  QElapsedTimer clock;
  clock.start();
  process.start(player, {});
  double result = -1;
  while (clock.elapsed() < 30000 && process.state() != QProcess::NotRunning) {
    const QImage probe = screen->grabWindow(0, area.width() / 2 - 8, area.height() / 2 - 8, 16, 16).toImage();
    bool lit = false;
    for (int y = 0; y < probe.height() && !lit; ++y)
      for (int x = 0; x < probe.width() && !lit; ++x) lit = (probe.pixel(x, y) & 0xFFFFFF) != 0;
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

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "xcb");
  QGuiApplication app(argc, argv);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each number as soon as it is known
  const QStringList args = app.arguments();
  const int runs = args.size() > 1 ? args[1].toInt() : 5;
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const double ms = firstFrameMs(QStringLiteral(OBLANTO_PLAYER), QStringLiteral(OBLANTO_DEFAULT_CONTENT_DIR));
    std::printf("run %d: first frame of the default content after %.1f ms\n", i + 1, ms);
    if (ms >= 0) times.push_back(ms);
  }
  if (times.empty()) {
    std::printf("no frame of the default content was seen\n");
    return 1;
  }
  std::sort(times.begin(), times.end());
  std::printf("first frame: median %.1f ms, best %.1f ms, worst %.1f ms over %zu runs\n", times[times.size() / 2],
              times.front(), times.back(), times.size());
  return 0;
}
