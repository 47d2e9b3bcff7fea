// The Qt reference of the video benchmark: a bare Qt Quick program whose window holds only a Qt
// Multimedia MediaPlayer and a full-window VideoOutput. Plays one file to its end (or for the
// seconds given) with the sound muted and prints the frames its video output was given and the
// swaps of its window (the frames that reached the screen), on one line.
//   bare_qt_video FILE [seconds]
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTimer>
#include <QVideoFrame>
#include <QVideoSink>

#include <atomic>
#include <cstdio>

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() < 2) {
    std::fprintf(stderr, "usage: %s FILE [seconds]\n", argv[0]);
    return 2;
  }
  QQuickView view;
  view.setResizeMode(QQuickView::SizeRootObjectToView);
  view.setInitialProperties({{"source", QUrl::fromLocalFile(args[1])}});
  QQmlComponent component(view.engine());
  component.setData(QByteArrayLiteral("import QtQuick\nimport QtMultimedia\n"
                                      "Item {\n"
                                      "  id: root\n"
                                      "  property url source\n"
                                      "  signal ended()\n"
                                      "  MediaPlayer {\n"
                                      "    source: root.source; videoOutput: output\n"
                                      "    audioOutput: AudioOutput { muted: true }\n"
                                      "    onMediaStatusChanged: if (mediaStatus === MediaPlayer.EndOfMedia) root.ended()\n"
                                      "    Component.onCompleted: play()\n"
                                      "  }\n"
                                      "  VideoOutput { id: output; objectName: \"output\"; anchors.fill: parent }\n"
                                      "}\n"),
                    QUrl());
  auto* root = qobject_cast<QQuickItem*>(component.createWithInitialProperties({{"source", QUrl::fromLocalFile(args[1])}}));
  if (root == nullptr) {
    for (const auto& e : component.errors()) std::fprintf(stderr, "%s\n", qPrintable(e.toString()));
    return 1;
  }
  view.setContent(QUrl(), &component, root);
  view.resize(1920, 1080);
  long long frames = 0;
  auto* sink = root->findChild<QObject*>(QStringLiteral("output"))->property("videoSink").value<QVideoSink*>();
  QObject::connect(sink, &QVideoSink::videoFrameChanged, [&](const QVideoFrame& f) {
    if (f.isValid()) ++frames;
  });
  // Swapped on the render thread.
  std::atomic<long long> swaps{0};
  QObject::connect(
      &view, &QQuickWindow::frameSwapped, &view, [&swaps] { ++swaps; }, Qt::DirectConnection);
  QObject::connect(root, SIGNAL(ended()), &app, SLOT(quit()));
  if (args.size() > 2) QTimer::singleShot(static_cast<int>(args[2].toDouble() * 1000), &app, &QCoreApplication::quit);
  view.show();
  app.exec();
  std::printf("%lld %lld\n", frames, swaps.load());
  return 0;
}
