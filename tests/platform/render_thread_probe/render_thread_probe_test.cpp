#include <gtest/gtest.h>

#include <QFile>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QThread>

#include <atomic>

#include "platform/render_thread_probe.h"
#include "support/event_loop_wait.h"

namespace oblanto {
namespace {

// Whether an OpenGL driver (Mesa's dri/ libraries) is mapped into this process.
bool openGlDriverLoaded() {
  QFile maps(QStringLiteral("/proc/self/maps"));
  if (!maps.open(QIODevice::ReadOnly)) return false;
  return maps.readAll().contains("_dri.so");
}

// Without the probe, making the window leaves the driver unstarted: the main thread goes on to the
// views, and the driver starts with the window's own context once it is exposed. The window still
// draws on a thread of its own: a frame drawn on the main thread would wait for all the main
// thread does. On the private X server with the software OpenGL driver, as the player draws.
TEST(RenderThreadProbe, WithoutTheProbeTheDriverStartsWithTheWindowAndDrawsOnItsOwnThread) {
  qputenv("QT_QPA_PLATFORM", "xcb");
  skipRenderThreadProbe();
  QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
  int argc = 1;
  char name[] = "render_thread_probe_test";
  char* argv[] = {name, nullptr};
  QGuiApplication app(argc, argv);
  QQuickWindow view;
  EXPECT_FALSE(openGlDriverLoaded());

  std::atomic<QThread*> renderThread{nullptr};
  QObject::connect(
      &view, &QQuickWindow::afterRendering, &view, [&renderThread] { renderThread = QThread::currentThread(); },
      Qt::DirectConnection);
  view.resize(64, 64);
  view.show();
  ASSERT_TRUE(testing::spinUntil([&renderThread] { return renderThread != nullptr; }, 60000)) << "no frame drawn";
  EXPECT_NE(renderThread.load(), app.thread());
  EXPECT_TRUE(openGlDriverLoaded());
}

}  // namespace
}  // namespace oblanto
