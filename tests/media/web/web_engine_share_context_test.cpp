#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include "media/web/web_engine/web_engine_share_context.h"

namespace oblanto {
namespace {

// The context web pages share is made off the main thread while the program starts; a view
// whose scene graph started before it was installed would not share it, and its pages would
// show nothing. The engine starts from that context too. On the private X server with the
// software OpenGL driver, as the player draws.
TEST(WebEngineShareContext, TheFirstExposedViewSharesTheContextWebPagesUse) {
  qputenv("QT_QPA_PLATFORM", "xcb");
  QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
  int argc = 1;
  char name[] = "web_engine_share_context_test";
  char* argv[] = {name, nullptr};
  QGuiApplication app(argc, argv);
  {
    WebEngineShareContext shared;
    QQuickWindow view;
    bool started = false;
    QObject::connect(
        &view, &QQuickWindow::sceneGraphInitialized, &view, [&started] { started = true; }, Qt::DirectConnection);
    view.resize(64, 64);
    view.show();
    QElapsedTimer clock;
    clock.start();
    while (!started && clock.elapsed() < 60000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_TRUE(started);

    QOpenGLContext* global = QOpenGLContext::globalShareContext();
    ASSERT_NE(global, nullptr);
    auto* viewContext = static_cast<QOpenGLContext*>(
        view.rendererInterface()->getResource(&view, QSGRendererInterface::OpenGLContextResource));
    ASSERT_NE(viewContext, nullptr);
    EXPECT_TRUE(QOpenGLContext::areSharing(viewContext, global));
    shared.install();  // once only: the same context stays
    EXPECT_EQ(QOpenGLContext::globalShareContext(), global);
  }
  // Gone with its owner, after the views.
  EXPECT_EQ(QOpenGLContext::globalShareContext(), nullptr);
}

// A page can be made while the program starts, before any window was exposed: loading the engine
// installs the context first, since the engine starts from it.
TEST(WebEngineShareContext, TheEngineLoadedBeforeAnyWindowFindsTheContext) {
  qputenv("QT_QPA_PLATFORM", "xcb");
  QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
  int argc = 1;
  char name[] = "web_engine_share_context_test";
  char* argv[] = {name, nullptr};
  QGuiApplication app(argc, argv);
  WebEngineShareContext shared;
  EXPECT_EQ(QOpenGLContext::globalShareContext(), nullptr);
  WebEngineShareContext::installCurrent();  // as the engine's loading does
  ASSERT_NE(QOpenGLContext::globalShareContext(), nullptr);
  EXPECT_TRUE(QOpenGLContext::globalShareContext()->isValid());
}

}  // namespace
}  // namespace oblanto
