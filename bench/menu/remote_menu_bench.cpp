// A remote menu of 20 entries as a viewer sees it: from the start of the slide whose iconview asks
// another player (the fake peer of the menu tests on 127.0.0.1:8005) until every entry and its
// picture is drawn. The reference, in the same run against the same peer, is curl fetching the
// same POST of getMenuInformation and then the 20 pictures from getIcon one after another. Prints
// the medians and the ratio (target: at most 1.5). Needs an X display and port 8005 to itself:
//
//   tests/support/in-own-netns tests/support/with-xvfb build/release/bench/remote_menu_bench [rounds, 9]
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "base/settings/settings.h"
#include "menu/views/peer_picture_provider.h"
#include "playback/schedule_test_support.h"
#include "support/default_content_stage.h"

Q_IMPORT_QML_PLUGIN(Oblanto_ComponentsPlugin)

namespace {

using namespace oblanto;

constexpr int kEntries = 20;

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// The cards' pictures below `item`, and how many of them are drawn (each is drawn through its
// card's mask, not itself).
void pictures(QQuickItem* item, int& shown, int& ready) {
  if (item == nullptr) return;
  if (item->objectName() == QLatin1String("posterPicture")) {
    ++shown;
    if (item->property("status").toInt() == 1) ++ready;  // Image.Ready
  }
  for (QQuickItem* child : item->childItems()) pictures(child, shown, ready);
}

QQuickItem* findShown(QQuickItem* item, const QString& name) {
  if (item == nullptr || !item->isVisible()) return nullptr;
  if (item->objectName() == name) return item;
  for (QQuickItem* child : item->childItems()) {
    if (QQuickItem* found = findShown(child, name)) return found;
  }
  return nullptr;
}

bool waitUntil(testing::DefaultContentStage& stage, const std::function<bool()>& condition, int limitMs) {
  QElapsedTimer waited;
  waited.start();
  while (!condition()) {
    if (waited.elapsed() > limitMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    stage.timers().runDue();
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsSet("DISPLAY")) qputenv("QT_QPA_PLATFORM", "xcb");
  QGuiApplication app(argc, argv);
  if (qEnvironmentVariableIsSet("OBLANTO_NO_NETNS")) {
    std::fprintf(stderr, "needs a network namespace of its own (tests/support/in-own-netns)\n");
    return 2;
  }
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
  QTemporaryDir dir;
  const QString picture = dir.filePath(QStringLiteral("picture.png"));
  {
    QImage shape(640, 360, QImage::Format_RGB32);  // the size of the demo's previews
    for (int y = 0; y < shape.height(); ++y) {
      for (int x = 0; x < shape.width(); ++x) shape.setPixel(x, y, qRgb(x % 256, y % 256, (x + y) % 256));
    }
    shape.save(picture);
  }
  // The menu demo whose "Elsewhere" slide lists the peer's 20 entries over the whole slide, in lines.
  const QString content = dir.filePath(QStringLiteral("content"));
  if (QProcess::execute(QStringLiteral("cp"),
                        {QStringLiteral("-r"), QStringLiteral(OBLANTO_SOURCE_DIR "/examples/MenuDemo"), content}) !=
      0) {
    return 1;
  }
  {
    QFile slide(content + QStringLiteral("/menudemo/sport/menus/slides/x2/index.xml"));
    if (!slide.open(QIODevice::ReadOnly)) return 1;
    QString xml = QString::fromUtf8(slide.readAll());
    slide.close();
    xml.replace(QStringLiteral("playlist=\"news\""), QStringLiteral("playlist=\"twenty\""));
    xml.replace(QStringLiteral("<data type=\"iconview\" scrolling=\"horizontal\">"),
                QStringLiteral(
                    "<data type=\"iconview\" scrolling=\"horizontal\" displaytype=\"multirow\" rowheight=\"0.15\">"));
    xml.replace(QRegularExpression(
                    QStringLiteral("(<content id=\"x2-menu\">.*?<position [^>]*)y=\"0.45\"([^>]*)height=\"0.45\""),
                    QRegularExpression::DotMatchesEverythingOption),
                QStringLiteral("\\1y=\"0.1\"\\2height=\"0.9\""));
    if (!slide.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 1;
    slide.write(xml.toUtf8());
  }

  QProcess peer;
  peer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  peer.start(QStringLiteral("python3"),
             {QStringLiteral(OBLANTO_SOURCE_DIR "/tests/menu/fake_menu_peer.py"), QStringLiteral("127.0.0.1"),
              QStringLiteral("8005"), dir.filePath(QStringLiteral("requests.log")), picture});
  if (!peer.waitForStarted(20000) || !peer.waitForReadyRead(30000)) {
    std::fprintf(stderr, "the fake peer did not start\n");
    return 1;
  }

  testing::DefaultContentStage stage(QSize(1920, 1080), testing::localTime("2026-12-16 10:00"), false,
                                     content.toStdString());
  if (!stage.ok()) return 1;
  stage.view().engine()->addImageProvider(QLatin1String(PeerPictureProvider::kName), new PeerPictureProvider);
  // The first frame whose scene held every picture ready: the scene is checked as each frame takes
  // it over (the items hold still then), and the time is taken as that frame goes out. Checked
  // afterwards on the main thread, the frame with the pictures may already be out, and the wait
  // for the next one would add a frame.
  std::atomic<bool> measuring{false};
  std::atomic<int> shownAtSync{0};
  std::atomic<bool> readyAtSync{false}, frameOut{false};
  std::atomic<qint64> drawnAt{0};
  QElapsedTimer clock;
  clock.start();
  QObject::connect(
      &stage.view(), &QQuickWindow::beforeSynchronizing, &stage.view(),
      [&] {
        if (!measuring.load() || readyAtSync.load()) return;
        int shown = 0, ready = 0;
        pictures(findShown(stage.view().contentItem(), QStringLiteral("iconView")), shown, ready);
        shownAtSync = shown;
        if (shown >= kEntries && ready == shown) readyAtSync = true;
      },
      Qt::DirectConnection);
  QObject::connect(
      &stage.view(), &QQuickWindow::frameSwapped, &stage.view(),
      [&] {
        if (!readyAtSync.load() || frameOut.load()) return;
        drawnAt = clock.nsecsElapsed();
        frameOut = true;
      },
      Qt::DirectConnection);

  std::vector<double> menu, reference;
  int shownPictures = 0;
  for (int r = 0; r < rounds; ++r) {
    // The reference: the same answer and pictures by curl, one after another on one connection.
    QStringList args{QStringLiteral("-s"),
                     QStringLiteral("-o"),
                     QStringLiteral("/dev/null"),
                     QStringLiteral("-X"),
                     QStringLiteral("POST"),
                     QStringLiteral("-d"),
                     QStringLiteral("{\"target\":\"twenty\",\"level\":3}"),
                     QStringLiteral("http://127.0.0.1:8005/getMenuInformation")};
    for (int i = 0; i < kEntries; ++i) {
      args << QStringLiteral("--next") << QStringLiteral("-s") << QStringLiteral("-o") << QStringLiteral("/dev/null")
           << QStringLiteral("http://127.0.0.1:8005/getIcon?id=p%1").arg(i);
    }
    qint64 started = clock.nsecsElapsed();
    if (QProcess::execute(QStringLiteral("curl"), args) != 0) {
      std::fprintf(stderr, "curl failed\n");
      return 1;
    }
    reference.push_back(static_cast<double>(clock.nsecsElapsed() - started) / 1e6);

    // The slide starts; done once a frame with all 20 pictures drawn went out.
    readyAtSync = false;
    frameOut = false;
    measuring = true;
    started = clock.nsecsElapsed();
    if (!stage.control().play(stage.control().findGroup("x2"), PlaylistLevel::slide, true)) return 1;
    const bool drawn = waitUntil(
        stage, [&] { return frameOut.load(); }, 60000);
    measuring = false;
    const int shown = shownAtSync.load();
    if (!drawn) {
      std::fprintf(stderr, "round %d: %d pictures shown, not all drawn\n", r, shown);
      return 1;
    }
    menu.push_back(static_cast<double>(drawnAt.load() - started) / 1e6);
    shownPictures = shown;
    // Away to another slide, whose menu is made anew when it comes back.
    stage.control().play(stage.control().findGroup("x1"), PlaylistLevel::slide, true);
    waitUntil(
        stage, [&] { return stage.mainSlide() == "x1"; }, 30000);
    stage.run(std::chrono::milliseconds(1500));
  }
  peer.kill();
  peer.waitForFinished(5000);
  const double m = median(menu), ref = median(reference);
  std::printf("a remote menu of %d entries (%d pictures shown), %d rounds:\n", kEntries, shownPictures, rounds);
  std::printf("  slide start to all entries and pictures drawn: %.1f ms; curl, the answer and %d pictures: %.1f ms; "
              "ratio %.2f (target: <= 1.5)\n",
              m, kEntries, ref, ref > 0 ? m / ref : 0.0);
  return 0;
}
