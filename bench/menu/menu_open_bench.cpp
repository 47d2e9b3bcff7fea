// Opening a programme's menu (12 cards over the frosted or hero backdrop) over a playing film, as
// a viewer sees it: the time from the tap to the first frame that shows the cards (every card's
// picture loaded and on screen), the longest gap between two frames and the frames dropped in the
// first second after the open. The reference, in the same window and run, over the same film, is
// a bare Qt Quick ListView of the same 12 pictures fading in. A turning one-point item keeps the
// window drawing every frame on both sides, so the film's own 25 frames a second are no drops.
// Prints min / median / max over the rounds and the ratios of the medians (targets: the time to
// the cards and the longest gap at most 1.25 x the reference's; dropped frames at most the
// reference's + 1). A round that showed no cards within its second fails the run.
// Needs an X display (tests/support/with-xvfb).
//
//   menu_open_bench [film, the default content's] [rounds, 7]
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "machine_load.h"
#include "menu/views/menu_list_model.h"
#include "playback/playback_harness.h"
#include "round_figures.h"

Q_IMPORT_QML_PLUGIN(Oblanto_MenuPlugin)

namespace {

using namespace oblanto;
using testing::TreeNode;

constexpr int kCards = 12;

// root > channel > program "menu" (hero backdrop) whose leading timeline holds the 12 slides.
std::unique_ptr<TreeNode> program(const QString& pictures) {
  auto root = std::make_unique<TreeNode>("root", PlaylistLevel::root);
  TreeNode& p = root->add("channel", PlaylistLevel::channel).add("menu", PlaylistLevel::program);
  p.setName("Twelve cards");
  NodeMenuLook look;
  look.backgroundType = "hero";
  p.setMenuLook(look);
  TreeNode& main = p.add("menu-main", PlaylistLevel::timeline);
  main.setLeading();
  for (int i = 0; i < kCards; ++i) {
    main.add("s" + std::to_string(i), PlaylistLevel::slide)
        .setName("Slide " + std::to_string(i))
        .setCalculated("3600")
        .setPreview((pictures + QStringLiteral("/p%1.png").arg(i)).toStdString());
  }
  return root;
}

void wait(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

struct Second {
  double longestGapMs = 0;
  int dropped = 0;
};

// Whether an item and everything above it is drawn.
bool drawn(const QQuickItem* item) {
  for (; item != nullptr; item = item->parentItem())
    if (!item->isVisible() || item->opacity() <= 0) return false;
  return true;
}

// The cards' pictures in the tree under `item` ("posterPicture" on both sides).
void collectPictures(QQuickItem* item, std::vector<QQuickItem*>& out) {
  if (item->objectName() == QLatin1String("posterPicture")) out.push_back(item);
  for (QQuickItem* child : item->childItems()) collectPictures(child, out);
}

// Every card made shows its picture: loaded, and all above it drawn (the menu's picture is drawn
// through the card's face, so the picture item itself is not asked).
bool cardsShown(QQuickItem* root) {
  std::vector<QQuickItem*> pictures;
  collectPictures(root, pictures);
  return !pictures.empty() && std::all_of(pictures.begin(), pictures.end(), [](QQuickItem* p) {
    return p->property("status").toInt() == 1 /* Image.Ready */ && drawn(p->parentItem());
  });
}

// Frame times from the moment of an open.
class FrameLog {
 public:
  FrameLog(QQuickWindow& window, QQuickItem& stage) {
    clock_.start();
    // Once the scene as it is about to be synchronised shows the cards, the next frame out is the
    // first that shows them.
    QObject::connect(&window, &QQuickWindow::afterAnimating, &window, [this, &stage] {
      if (watching_ && !cardsSeen_ && cardsShown(&stage)) {
        cardsSeen_ = true;
        cardsSynced_.store(true);
      }
    });
    // Stamped on the render thread as each frame goes out.
    QObject::connect(
        &window, &QQuickWindow::frameSwapped, &window,
        [this] {
          const double at = now();
          std::lock_guard lock(mutex_);
          frames_.push_back(at);
          if (cardsSynced_.exchange(false)) cardsFrame_ = at;
        },
        Qt::DirectConnection);
  }
  double now() const { return static_cast<double>(clock_.nsecsElapsed()) / 1e6; }
  // From now on, the first frame that shows the cards is noted.
  void watchForCards() {
    std::lock_guard lock(mutex_);
    cardsFrame_ = -1;
    cardsSeen_ = false;
    cardsSynced_.store(false);
    watching_ = true;
  }
  // The time of the first frame that showed the cards since watchForCards, or -1.
  double cardsFrame() {
    watching_ = false;
    std::lock_guard lock(mutex_);
    return cardsFrame_;
  }
  // The first second from `from`: its longest wait for a frame (the first counted from `from`)
  // and the frames a display of `interval` ms would have shown that did not come.
  Second second(double from, double interval) const {
    std::lock_guard lock(mutex_);
    Second s;
    double last = from;
    for (double f : frames_) {
      if (f <= from) continue;
      if (f > from + 1000) break;
      const double gap = f - last;
      s.longestGapMs = std::max(s.longestGapMs, gap);
      s.dropped += std::max(0, static_cast<int>(std::lround(gap / interval)) - 1);
      last = f;
    }
    return s;
  }

 private:
  QElapsedTimer clock_;
  mutable std::mutex mutex_;
  std::vector<double> frames_;
  bool watching_ = false;  // the main thread's
  bool cardsSeen_ = false;
  std::atomic<bool> cardsSynced_{false};
  double cardsFrame_ = -1;
};

}  // namespace

int main(int argc, char** argv) {
  // The real display, whatever the shell's platform says: frames are what is measured.
  if (qEnvironmentVariableIsSet("DISPLAY")) qputenv("QT_QPA_PLATFORM", "xcb");
  QGuiApplication app(argc, argv);
  const QString filmFile = argc > 1 ? QString::fromLocal8Bit(argv[1])
                                    : QStringLiteral(OBLANTO_DEFAULT_CONTENT_DIR "/welcome/media/film.mp4");
  if (!QFileInfo::exists(filmFile)) {
    std::fprintf(stderr, "no film at %s; usage: menu_open_bench [film] [rounds]\n", filmFile.toUtf8().constData());
    return 2;
  }
  const QUrl film = QUrl::fromLocalFile(QFileInfo(filmFile).absoluteFilePath());
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
  QTemporaryDir dir;
  QStringList pictures;
  for (int i = 0; i < kCards; ++i) {
    QImage picture(i % 3 == 2 ? QSize(720, 1280) : QSize(1280, 720), QImage::Format_RGB32);
    picture.fill(QColor::fromHsv((i * 37) % 360, 160, 160));
    const QString file = dir.filePath(QStringLiteral("p%1.png").arg(i));
    picture.save(file);
    pictures << QUrl::fromLocalFile(file).toString();
  }
  testing::PlaybackHarness h;
  const QString folder = dir.path();
  h.addGroup("g", [folder] { return program(folder); });
  PlayControl& control = h.start();
  const PlayNode* level = control.findGroup("menu");
  if (level == nullptr) {
    std::fprintf(stderr, "the program was not loaded\n");
    return 1;
  }

  QQuickView view;
  view.setResizeMode(QQuickView::SizeRootObjectToView);
  view.resize(1920, 1080);
  view.engine()->addImportPath(QStringLiteral("qrc:/"));
  view.setInitialProperties({{"film", film}, {"pictures", pictures}});
  view.setSource(QUrl(QStringLiteral("qrc:/Oblanto/MenuBench/open_stage.qml")));
  for (const auto& e : view.errors()) std::fprintf(stderr, "%s\n", e.toString().toUtf8().constData());
  QQuickItem* stage = view.rootObject();
  if (stage == nullptr) return 1;
  view.show();
  FrameLog frames(view, *stage);
  wait(2000);  // the film plays
  const double refresh =
      view.screen() != nullptr && view.screen()->refreshRate() > 1 ? view.screen()->refreshRate() : 60;
  const double interval = 1000.0 / refresh;

  std::vector<double> menuGap, refGap, menuDropped, refDropped, menuCards, refCards, cardsRatio;
  bool cardsMissing = false;
  const double loadBefore = bench::loadAverage();
  std::string backdrop;
  for (int r = 0; r < rounds; ++r) {
    // The reference: the bare list fading in.
    frames.watchForCards();
    double t = frames.now();
    stage->setProperty("reference", true);
    wait(1200);
    double cards = frames.cardsFrame();
    refCards.push_back(cards >= 0 ? cards - t : 1200);
    cardsMissing = cardsMissing || cards < 0;
    Second s = frames.second(t, interval);
    refGap.push_back(s.longestGapMs);
    refDropped.push_back(s.dropped);
    stage->setProperty("reference", false);
    wait(600);
    // The programme's menu, its model made at the open as the overlay does.
    frames.watchForCards();
    t = frames.now();
    auto* menu = MenuListModel::forLevel(*level, control, &view);
    stage->setProperty("menu", QVariant::fromValue(menu));
    wait(1200);
    cards = frames.cardsFrame();
    menuCards.push_back(cards >= 0 ? cards - t : 1200);
    cardsMissing = cardsMissing || cards < 0;
    cardsRatio.push_back(refCards.back() > 0 ? menuCards.back() / refCards.back() : 0);
    s = frames.second(t, interval);
    menuGap.push_back(s.longestGapMs);
    menuDropped.push_back(s.dropped);
    backdrop = menu->heroPicture().isEmpty() ? "frosted (no hero picture)" : "hero";
    stage->setProperty("menu", QVariant());
    menu->deleteLater();
    wait(600);
  }
  using bench::medianOf;
  using bench::spreadOf;
  const double mc = medianOf(menuCards), rc = medianOf(refCards);
  const double mg = medianOf(menuGap), rg = medianOf(refGap);
  const double rd = medianOf(refDropped);
  std::printf("opening a menu of %d cards over a playing film, %d rounds, display %.0f Hz, backdrop %s, load average "
              "%.1f to %.1f (min / median / max):\n",
              kCards, rounds, refresh, backdrop.c_str(), loadBefore, bench::loadAverage());
  std::printf("  tap to the first frame showing the cards: menu %s ms, bare list %s ms, ratio of the medians %.2f "
              "(target: <= 1.25), round by round %s\n",
              spreadOf(menuCards, "%.1f").c_str(), spreadOf(refCards, "%.1f").c_str(), rc > 0 ? mc / rc : 0.0,
              spreadOf(cardsRatio).c_str());
  std::printf("  longest frame gap: menu %s ms, bare list %s ms, ratio of the medians %.2f (target: <= 1.25)\n",
              spreadOf(menuGap, "%.1f").c_str(), spreadOf(refGap, "%.1f").c_str(), rg > 0 ? mg / rg : 0.0);
  std::printf("  frames dropped in the first second: menu %s, bare list %s (target: median <= %.0f): %s\n",
              spreadOf(menuDropped, "%.0f").c_str(), spreadOf(refDropped, "%.0f").c_str(), rd + 1,
              medianOf(menuDropped) <= rd + 1 ? "met" : "missed");
  if (cardsMissing) std::printf("FAILED: a round showed no cards within 1.2 s\n");
  return cardsMissing ? 1 : 0;
}
