// The floor of the start-up benchmark: a bare Qt Quick program whose screen-sized window holds one
// rectangle in the welcome slide's colour, fading in as the slide enters, as little as Qt Quick can
// show. What the player takes beyond it is the player's own.
// The fade follows the wall clock from the window's first frame, as the player's slide and
// chromium's page start theirs: the player makes its slide before its window is first drawn, and
// the slide's animation stands at 0 in that frame. Counted from the moment the rectangle was made,
// before the window's context and first frame, the floor's fade had run 40-55 ms when that frame
// was swapped (now 20-30 ms, the frame's own drawing), and the floor was seen that much early. The
// fade follows the wall clock in any render loop; the benchmark runs this program and the player in
// the basic loop, whose animations do too (the threaded loop's advance a refresh a frame, twice the
// real pace and more on a display without vsync).
//   bare_qt_quick_first_frame
#include <QDateTime>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>

#include <cstdio>

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  QQuickView view;
  view.setColor(Qt::black);
  view.setResizeMode(QQuickView::SizeRootObjectToView);
  QQmlComponent component(view.engine());
  // One second on the quadratic ease-in-out (Easing.InOutQuad).
  component.setData(QByteArrayLiteral("import QtQuick\n"
                                      "Rectangle {\n"
                                      "  id: slide\n"
                                      "  color: \"#1B2A49\"\n"
                                      "  opacity: 0\n"
                                      "  property double fadeStart: 0  // ms since the epoch; 0 until the first frame\n"
                                      "  FrameAnimation {\n"
                                      "    running: true\n"
                                      "    onTriggered: {\n"
                                      "      if (slide.fadeStart === 0) return\n"
                                      "      const t = Math.min(1, (Date.now() - slide.fadeStart) / 1000)\n"
                                      "      slide.opacity = t < 0.5 ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t)\n"
                                      "      if (t >= 1) stop()\n"
                                      "    }\n"
                                      "  }\n"
                                      "}\n"),
                    QUrl());
  auto* root = qobject_cast<QQuickItem*>(component.create());
  if (root == nullptr) {
    for (const auto& e : component.errors()) std::fprintf(stderr, "%s\n", qPrintable(e.toString()));
    return 1;
  }
  view.setContent(QUrl(), &component, root);
  // The fade starts at the first frame's synchronisation (the render thread's, while the items wait
  // for it), where the player's slide animation stands at 0.
  QObject::connect(
      &view, &QQuickWindow::beforeSynchronizing, root,
      [root] { root->setProperty("fadeStart", static_cast<double>(QDateTime::currentMSecsSinceEpoch())); },
      Qt::ConnectionType(Qt::DirectConnection | Qt::SingleShotConnection));
  // Borderless over the whole screen as the player's window: without a window manager the
  // full-screen state would not resize it.
  view.setFlags(Qt::Window | Qt::FramelessWindowHint);
  view.setGeometry(QGuiApplication::primaryScreen()->geometry());
  view.show();
  return QGuiApplication::exec();
}
