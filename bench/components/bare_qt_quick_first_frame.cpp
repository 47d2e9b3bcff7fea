// The floor of the start-up benchmark: a bare Qt Quick program whose screen-sized window holds one
// rectangle in the welcome slide's colour, fading in as the slide enters, as little as Qt Quick can
// show. What the player takes beyond it is the player's own.
//   bare_qt_quick_first_frame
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
  component.setData(QByteArrayLiteral("import QtQuick\nRectangle { color: \"#1B2A49\"\n"
                                      "  NumberAnimation on opacity { from: 0; to: 1; duration: 1000; "
                                      "easing.type: Easing.InOutQuad }\n}\n"),
                    QUrl());
  auto* root = qobject_cast<QQuickItem*>(component.create());
  if (root == nullptr) {
    for (const auto& e : component.errors()) std::fprintf(stderr, "%s\n", qPrintable(e.toString()));
    return 1;
  }
  view.setContent(QUrl(), &component, root);
  // Borderless over the whole screen as the player's window: without a window manager the
  // full-screen state would not resize it.
  view.setFlags(Qt::Window | Qt::FramelessWindowHint);
  view.setGeometry(QGuiApplication::primaryScreen()->geometry());
  view.show();
  return QGuiApplication::exec();
}
