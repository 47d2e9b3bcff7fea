// A level menu of 500 entries, each with its own preview picture (made at run time, 640 x 360 or
// 360 x 640): the menu's model built over the program and the grid's first frame on screen,
// against reading the 500 pictures' headers alone (QImageReader::size), in the same run; prints
// both and their ratio (target: at most 2). Needs an X display (tests/support/with-xvfb).
//
//   menu_build_bench [rounds, 5]
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "menu/views/menu_list_model.h"
#include "playback/playback_harness.h"

Q_IMPORT_QML_PLUGIN(Oblanto_MenuPlugin)

namespace {

using namespace oblanto;
using testing::TreeNode;

constexpr int kEntries = 500;

// root > channel > program "big" whose leading timeline holds the 500 slides with their pictures.
std::unique_ptr<TreeNode> bigProgram(const QString& pictures) {
  auto root = std::make_unique<TreeNode>("root", PlaylistLevel::root);
  TreeNode& program = root->add("channel", PlaylistLevel::channel).add("big", PlaylistLevel::program);
  program.setName("Five hundred");
  TreeNode& main = program.add("big-main", PlaylistLevel::timeline);
  main.setLeading();
  for (int i = 0; i < kEntries; ++i) {
    main.add("s" + std::to_string(i), PlaylistLevel::slide)
        .setName("Slide " + std::to_string(i))
        .setCalculated("8")
        .setPreview((pictures + QStringLiteral("/p%1.png").arg(i)).toStdString());
  }
  return root;
}

double headersOnly(const QString& pictures) {
  QElapsedTimer t;
  t.start();
  double sum = 0;
  for (int i = 0; i < kEntries; ++i) {
    QImageReader reader(pictures + QStringLiteral("/p%1.png").arg(i));
    reader.setAutoTransform(true);  // as the menu's reader does
    const QSize size = reader.size();
    sum += size.height() > 0 ? double(size.width()) / size.height() : 0;
  }
  if (sum <= 0) std::fprintf(stderr, "no picture was read\n");
  return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

// One window whose engine and menu views are ready: the round measures the menu alone.
class MenuStage {
 public:
  MenuStage() {
    view_.setResizeMode(QQuickView::SizeRootObjectToView);
    view_.resize(1920, 324);
    // The views' own modules are compiled into the program, under qrc:/.
    view_.engine()->addImportPath(QStringLiteral("qrc:/"));
    view_.setSource(QUrl(QStringLiteral("qrc:/Oblanto/MenuBench/stage.qml")));
    view_.show();
    wait(300);
    if (view_.rootObject() == nullptr) std::fprintf(stderr, "the stage did not load (%d)\n", int(view_.status()));
    for (const auto& e : view_.errors()) std::fprintf(stderr, "%s\n", e.toString().toUtf8().constData());
  }
  // From the model's making to the first frame that shows its grid.
  double round(PlayControl& control, const PlayNode& program) {
    if (view_.rootObject() == nullptr) return -1;
    view_.rootObject()->setProperty("menu", QVariant());
    wait(200);
    delete last_;  // its grid is gone by now
    last_ = nullptr;
    QElapsedTimer t;
    t.start();
    auto* menu = MenuListModel::forLevel(program, control, &view_);
    last_ = menu;
    double shown = -1;
    QEventLoop loop;
    auto c = QObject::connect(&view_, &QQuickWindow::frameSwapped, &loop, [&] {
      shown = static_cast<double>(t.nsecsElapsed()) / 1e6;
      loop.quit();
    });
    if (!view_.rootObject()->setProperty("menu", QVariant::fromValue(menu)))
      std::fprintf(stderr, "the stage took no menu\n");
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    QObject::disconnect(c);
    return shown;
  }

 private:
  static void wait(int ms) {
    QEventLoop settle;
    QTimer::singleShot(ms, &settle, &QEventLoop::quit);
    settle.exec();
  }
  QQuickView view_;
  MenuListModel* last_ = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
  // The real display, whatever the shell's platform says: frames are what is measured.
  if (qEnvironmentVariableIsSet("DISPLAY")) qputenv("QT_QPA_PLATFORM", "xcb");
  QGuiApplication app(argc, argv);
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  QTemporaryDir dir;
  for (int i = 0; i < kEntries; ++i) {
    QImage picture(i % 3 == 2 ? QSize(360, 640) : QSize(640, 360), QImage::Format_RGB32);
    picture.fill(QColor::fromHsv((i * 37) % 360, 160, 160));
    picture.save(dir.filePath(QStringLiteral("p%1.png").arg(i)));
  }
  testing::PlaybackHarness h;
  const QString pictures = dir.path();
  h.addGroup("big", [pictures] { return bigProgram(pictures); });
  PlayControl& control = h.start();
  const PlayNode* program = control.findGroup("big");
  if (program == nullptr) {
    std::fprintf(stderr, "the program was not loaded\n");
    return 1;
  }
  MenuStage stage;
  std::vector<double> menu, headers;
  for (int r = 0; r < rounds; ++r) {
    headers.push_back(headersOnly(pictures));
    menu.push_back(stage.round(control, *program));
  }
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  const double m = median(menu), hd = median(headers);
  std::printf("level menu of %d entries, median of %d rounds:\n", kEntries, rounds);
  std::printf("  model and first frame: %.1f ms\n", m);
  std::printf("  the %d picture headers alone: %.1f ms\n", kEntries, hd);
  std::printf("  ratio menu / headers: %.2f (target: <= 2)\n", hd > 0 ? m / hd : 0.0);
  return m < 0 ? 1 : 0;
}
