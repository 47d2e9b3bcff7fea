#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QQuickWindow>

// Views are drawn by the software renderer: on the private X server when the test runs under it,
// offscreen otherwise (also while the test runner lists the cases).
int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsSet("DISPLAY") ? "xcb" : "offscreen");
  QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  QGuiApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
